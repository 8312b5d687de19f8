/*
 * Backs the shell's capture commands by passing each call to the free function of the same name in
 * the capture library. The X11 platform and the screen-share state are built on first use under
 * one mutex and then kept for later commands. The shell's own state argument goes unused.
 */
#include "capture/shell_commands/capture_commands.h"

#include "capture/capture_marker.h"
#include "capture/capture_sources.h"

namespace zorvant::capture {

CaptureCommands::CaptureCommands(ScreenShareOptions options) : options_(std::move(options)) {}

void CaptureCommands::setEmitter(EventEmitter emitter) {
  std::lock_guard lock(mutex_);
  // A new object replaces the old one, so a share already started keeps the emitter it captured.
  emitter_ = std::make_shared<EventEmitter>(std::move(emitter));
}

std::shared_ptr<x11::X11Platform> CaptureCommands::platform() {
  std::lock_guard lock(mutex_);
  if (!platform_) {
    platform_ = std::make_shared<x11::X11Platform>();
  }
  return platform_;
}

// The reference outlives the lock because state_ is never replaced once built.
ScreenShareState& CaptureCommands::screenShare() {
  std::lock_guard lock(mutex_);
  if (!state_) {
    state_ = std::make_unique<ScreenShareState>(options_);
  }
  return *state_;
}

std::vector<shell::CaptureSource> CaptureCommands::listCaptureSources() {
  const auto x11 = platform();
  return capture::listCaptureSources(*x11, *x11);
}

bool CaptureCommands::markCaptureWindow(std::uint32_t id) {
  return capture::markCaptureWindow(std::static_pointer_cast<WindowSystem>(platform()), id);
}

bool CaptureCommands::unmarkCaptureWindow(std::uint32_t id) {
  const auto x11 = platform();
  return capture::unmarkCaptureWindow(*x11, id);
}

void CaptureCommands::stopNativeScreenShare(shell::ScreenShareState&) { capture::stopNativeScreenShare(screenShare()); }

void CaptureCommands::setNativeScreenHeight(shell::ScreenShareState&, std::uint32_t height) {
  capture::setNativeScreenHeight(screenShare(), height);
}

std::optional<std::string> CaptureCommands::startNativeScreenShare(shell::ScreenShareState&,
                                                                   const shell::ScreenShareStart& start) {
  std::shared_ptr<EventEmitter> emitter;
  {
    // The lock must end with this block: screenShare() takes the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    emitter = emitter_;
  }
  return capture::startNativeScreenShare(screenShare(), start,
                                         [emitter](const std::string& event, const nlohmann::json& payload) {
                                           // Before setEmitter() this is a default-constructed,
                                           // empty emitter.
                                           if (*emitter) {
                                             (*emitter)(event, payload);
                                           }
                                         });
}

}  // namespace zorvant::capture
