#pragma once
// The capture-window marker: the web view picks the window whose title holds it without asking.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/platform.h"

namespace zorvant::capture {

inline constexpr char kCaptureMarker[] = "qlmw7f-share";
inline constexpr std::chrono::seconds kMarkerLifetime{10};
inline constexpr std::chrono::milliseconds kSetTitleTimeout{500};
/** Titles are read into a 1024-unit buffer: at most 1023 UTF-16 units survive a mark. */
inline constexpr int kMaxTitleUnits = 1023;

/** Runs a task after a delay, off the caller's thread. */
using DelayedRunner = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

/**
 * Appends " qlmw7f-share" to the window's title and schedules its removal after 10 s.
 * False when the id is no window or the title could not be set; true at once when the marker is there.
 */
bool markCaptureWindow(WindowSystem& windows, std::uint32_t id, const DelayedRunner& later);
/** Same, with the removal on a detached thread that keeps the window system alive. */
bool markCaptureWindow(const std::shared_ptr<WindowSystem>& windows, std::uint32_t id);

/** Removes the marker; true when the title holds none afterwards, false when the id is no window. */
bool unmarkCaptureWindow(WindowSystem& windows, std::uint32_t id);

/**
 * The title as both commands see it: lenient UTF-8, lone surrogates as U+FFFD; `cut` keeps the first
 * 1023 UTF-16 units. Only a title about to be marked is cut: a marker appended behind a cut title
 * lies past unit 1023 and must still be found and removed.
 */
std::string readWindowTitle(WindowSystem& windows, std::uint32_t id, bool cut);

}  // namespace zorvant::capture
