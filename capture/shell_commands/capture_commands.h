#pragma once
// The shell's capture and screen-share commands, backed by zorvant_capture on X11.

#include <memory>
#include <mutex>

#include "capture/screen_share.h"
#include "capture/x11/x11_platform.h"
#include "shell/screen_share.h"

namespace zorvant::capture {

class CaptureCommands final : public shell::ScreenShareCommands {
 public:
  /** Nothing is opened yet: the display and the helper thread come with the first command. */
  explicit CaptureCommands(ScreenShareOptions options);

  /** Where "zorvant://screenshare-failed" goes; until set, failures are only logged. */
  void setEmitter(EventEmitter emitter);

  std::vector<shell::CaptureSource> listCaptureSources() override;
  bool markCaptureWindow(std::uint32_t id) override;
  bool unmarkCaptureWindow(std::uint32_t id) override;
  // The shell's state object only proves the caller went through the dispatcher; the helper
  // itself lives in zorvant_capture's state, which keeps its own lock.
  void stopNativeScreenShare(shell::ScreenShareState& state) override;
  void setNativeScreenHeight(shell::ScreenShareState& state, std::uint32_t height) override;
  std::optional<std::string> startNativeScreenShare(shell::ScreenShareState& state,
                                                    const shell::ScreenShareStart& start) override;

 private:
  std::shared_ptr<x11::X11Platform> platform();
  ScreenShareState& screenShare();

  ScreenShareOptions options_;
  std::mutex mutex_;
  std::shared_ptr<x11::X11Platform> platform_;
  std::unique_ptr<ScreenShareState> state_;
  std::shared_ptr<EventEmitter> emitter_ = std::make_shared<EventEmitter>();
};

}  // namespace zorvant::capture
