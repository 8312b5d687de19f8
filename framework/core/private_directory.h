#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorvant::framework {

/**
 * Creates the folder (and missing parents) or accepts an existing one, provided it is a real
 * directory of this user; leaves it at mode 0700. nullopt, with a reason in `error`, otherwise.
 */
std::optional<std::filesystem::path> ensurePrivateDirectory(const std::filesystem::path& dir,
                                                            std::string* error = nullptr);

/** $XDG_RUNTIME_DIR/<appId>, else $XDG_CACHE_HOME (or ~/.cache)/<appId>. */
std::filesystem::path defaultPrivateDirectory(const std::string& appId);

}  // namespace zorvant::framework
