/*
 * Adapts the command interface to the free capture functions. Window commands go through a
 * platform that is opened on first use and then kept, while screen-share commands work on the
 * caller's state and need none. Events from a running share pass through a shared sink, whose
 * emitter can be swapped meanwhile.
 */
#include "capture/capture_commands.h"

#include "capture/capture_marker.h"
#include "capture/capture_sources.h"

namespace zorvant::capture {

CaptureCommands::CaptureCommands(PlatformFactory openPlatform) : openPlatform_(std::move(openPlatform)) {}

void CaptureCommands::setEmitter(EventEmitter emitter) {
  std::lock_guard lock(sink_->mutex);
  sink_->forward = std::move(emitter);
}

// Opens under the lock, so concurrent first commands share one platform. If the factory throws,
// nothing is stored and the next command tries again.
CapturePlatform CaptureCommands::platform() {
  std::lock_guard lock(mutex_);
  if (!platform_) platform_ = openPlatform_();
  return *platform_;
}

std::vector<CaptureSource> CaptureCommands::listCaptureSources() {
  const CapturePlatform p = platform();
  return capture::listCaptureSources(*p.backend, *p.windows);
}

bool CaptureCommands::markCaptureWindow(std::uint32_t id) { return capture::markCaptureWindow(platform().windows, id); }

bool CaptureCommands::unmarkCaptureWindow(std::uint32_t id) {
  return capture::unmarkCaptureWindow(*platform().windows, id);
}

// The qualified name matters: unqualified, it would find this member and recurse.
void CaptureCommands::stopNativeScreenShare(ScreenShareState& state) { capture::stopNativeScreenShare(state); }

void CaptureCommands::setNativeScreenHeight(ScreenShareState& state, std::uint32_t height) {
  capture::setNativeScreenHeight(state, height);
}

std::optional<std::string> CaptureCommands::startNativeScreenShare(ScreenShareState& state,
                                                                   const ScreenShareArgs& args) {
  // The callback owns the sink rather than pointing at this object, so it stays valid however long
  // the share runs.
  return capture::startNativeScreenShare(state, args,
                                         [sink = sink_](const std::string& event, const nlohmann::json& payload) {
                                           std::lock_guard lock(sink->mutex);
                                           if (sink->forward) sink->forward(event, payload);
                                         });
}

}  // namespace zorvant::capture
