#pragma once
// The list of screens and windows that the page offers for a native screen share.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/platform.h"

namespace zorvant::capture {

inline constexpr std::size_t kMaxCaptureWindows = 44;
inline constexpr std::int32_t kMinWindowWidth = 80;
inline constexpr std::int32_t kMinWindowHeight = 60;

struct CaptureSource {
  std::uint32_t id = 0;
  std::string kind;  // "screen" or "window"
  std::string title;
  std::string appName;
  std::optional<std::string> thumbnail;
  bool isPrimary = false;
};

/**
 * Screens first (in the backend's order), then at most 44 windows of other processes.
 * Never fails: whatever cannot be read is left out or left empty. Runs synchronously.
 */
std::vector<CaptureSource> listCaptureSources(CaptureBackend& backend, WindowSystem& windows,
                                              std::uint32_t ownProcessId);
/** Same, with this process's id. */
std::vector<CaptureSource> listCaptureSources(CaptureBackend& backend, WindowSystem& windows);

/** The page's form: keys in the order id, kind, title, app_name, thumbnail, is_primary. */
nlohmann::ordered_json toJson(const CaptureSource& source);
nlohmann::ordered_json toJson(const std::vector<CaptureSource>& sources);

/** Valid UTF-8 only; nullopt for anything else, so a broken title never reaches the JSON writer. */
std::optional<std::string> strictUtf8(const std::string& bytes);

}  // namespace zorvant::capture
