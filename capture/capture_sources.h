#pragma once
// The list of screens and windows that the page offers for a native screen share.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_records.h"
#include "capture/platform.h"

namespace zorvant::capture {

inline constexpr std::size_t kMaxCaptureWindows = 44;
inline constexpr std::int32_t kMinWindowWidth = 80;
inline constexpr std::int32_t kMinWindowHeight = 60;

/**
 * Screens first (in the backend's order), then at most 44 windows of other processes.
 * Never fails: whatever cannot be read is left out or left empty. Runs synchronously.
 */
std::vector<CaptureSource> listCaptureSources(CaptureBackend& backend, WindowSystem& windows,
                                              std::uint32_t ownProcessId);
/** Same, with this process's id. */
std::vector<CaptureSource> listCaptureSources(CaptureBackend& backend, WindowSystem& windows);

/** Valid UTF-8 only; nullopt for anything else, so a broken title never reaches the JSON writer. */
std::optional<std::string> strictUtf8(const std::string& bytes);

}  // namespace zorvant::capture
