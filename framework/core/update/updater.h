#pragma once
// The updater's decisions, apart from the network: whether a manifest offers a newer version, and
// verify-then-install of a downloaded package. Nothing is written before the signature holds over
// the exact downloaded bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "framework/core/update/manifest.h"
#include "framework/core/update/package.h"

namespace zorvant::framework::update {

/** The manifest when it names a version newer than `currentVersion`; none when not; else the error. */
std::variant<std::optional<Manifest>, std::string> checkManifest(std::string_view json,
                                                                 std::string_view currentVersion);

/** The trusted comment a package of `version` for `platform` is signed with: "zorvant <version> <platform>". */
std::string signedPackageComment(std::string_view version, std::string_view platform = kPlatform);

/**
 * Refuses a package that is not newer than the running version, checks its minisign signature with
 * `publicKey` (the build setting's text) and that the signed trusted comment names exactly
 * `packageVersion` and this platform, then installs it over `target`. The reason on failure.
 */
std::optional<std::string> verifyAndInstall(std::span<const std::uint8_t> package, std::string_view signature,
                                            std::string_view publicKey, std::string_view packageVersion,
                                            std::string_view currentVersion, const InstallTarget& target,
                                            const CancelFlag* cancel = nullptr);

}  // namespace zorvant::framework::update
