#pragma once
// Capture platform on X11: XRandR monitors, the window manager's client list (or the window tree
// without one), EWMH and ICCCM properties, XGetImage. Runs on a connection of its own; every call
// traps X errors, so a window that closes mid-call only makes that call fail.

#include <memory>
#include <mutex>

#include "capture/platform.h"

namespace zorvant::capture::x11 {

class X11Platform final : public CaptureBackend, public WindowSystem {
 public:
  /** nullptr: $DISPLAY. Without a display every query fails and the lists stay empty. */
  explicit X11Platform(const char* displayName = nullptr);
  ~X11Platform() override;
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  bool connected() const;

  std::optional<std::vector<Monitor>> monitors() override;
  std::optional<bool> isPrimary(const Monitor& monitor) override;
  std::optional<QImage> captureMonitor(const Monitor& monitor) override;
  std::optional<std::vector<std::uint32_t>> capturableWindows() override;
  std::optional<QImage> captureWindow(std::uint32_t id) override;

  std::optional<std::vector<std::uint32_t>> topLevelWindows() override;
  bool isWindow(std::uint32_t id) override;
  std::optional<WindowFlags> flags(std::uint32_t id) override;
  std::optional<std::string> title(std::uint32_t id) override;
  std::uint32_t processId(std::uint32_t id) override;
  std::optional<WindowSize> outerSize(std::uint32_t id) override;
  std::string processName(std::uint32_t pid) override;
  bool setTitle(std::uint32_t id, const std::string& title, std::chrono::milliseconds timeout) override;

  struct State;

 private:
  // Runs body(state, trap) under the lock with X errors trapped; `none` without a display or for
  // the handle 0.
  template <typename Result, typename Body>
  Result onWindow(std::uint32_t id, Result none, Body&& body);

  std::unique_ptr<State> state_;
  std::mutex mutex_;
};

/** The X11 platform on $DISPLAY, both sides in one object. */
CapturePlatform openX11Platform();

}  // namespace zorvant::capture::x11
