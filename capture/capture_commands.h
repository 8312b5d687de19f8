#pragma once
// The capture and screen-share commands over a capture platform (X11 in the product).

#include <functional>
#include <memory>
#include <mutex>

#include "capture/platform.h"
#include "capture/screen_share_commands.h"

namespace zorvant::capture {

/** Opens the platform; called once, with the first command that needs it. */
using PlatformFactory = std::function<CapturePlatform()>;

class CaptureCommands final : public ScreenShareCommands {
 public:
  explicit CaptureCommands(PlatformFactory openPlatform);

  /** Where "zorvant://screenshare-failed" goes; empty: failures are only logged. Running helpers follow at once. */
  void setEmitter(EventEmitter emitter);

  std::vector<CaptureSource> listCaptureSources() override;
  bool markCaptureWindow(std::uint32_t id) override;
  bool unmarkCaptureWindow(std::uint32_t id) override;
  void stopNativeScreenShare(ScreenShareState& state) override;
  void setNativeScreenHeight(ScreenShareState& state, std::uint32_t height) override;
  std::optional<std::string> startNativeScreenShare(ScreenShareState& state, const ScreenShareArgs& args) override;

 private:
  /** The current emitter, called under its own lock so that clearing it waits for a call in progress. */
  struct Sink {
    std::mutex mutex;
    EventEmitter forward;
  };

  CapturePlatform platform();

  PlatformFactory openPlatform_;
  std::mutex mutex_;
  std::optional<CapturePlatform> platform_;
  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace zorvant::capture
