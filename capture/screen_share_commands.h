#pragma once
// The capture and screen-share command bodies as the dispatcher calls them, and an idle form that
// answers as a shell with nothing to capture. The dispatcher hands in the managed screen-share state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_records.h"
#include "capture/screen_share.h"

namespace zorvant::capture {

class ScreenShareCommands {
 public:
  virtual ~ScreenShareCommands() = default;
  virtual std::vector<CaptureSource> listCaptureSources() = 0;
  virtual bool markCaptureWindow(std::uint32_t id) = 0;
  virtual bool unmarkCaptureWindow(std::uint32_t id) = 0;
  virtual void stopNativeScreenShare(ScreenShareState& state) = 0;
  virtual void setNativeScreenHeight(ScreenShareState& state, std::uint32_t height) = 0;
  /** Runs on a worker thread. Returns the error text when the helper could not be started. */
  virtual std::optional<std::string> startNativeScreenShare(ScreenShareState& state, const ScreenShareArgs& args) = 0;
};

class IdleScreenShareCommands final : public ScreenShareCommands {
 public:
  std::vector<CaptureSource> listCaptureSources() override { return {}; }
  bool markCaptureWindow(std::uint32_t) override { return false; }
  bool unmarkCaptureWindow(std::uint32_t) override { return false; }
  void stopNativeScreenShare(ScreenShareState&) override {}
  void setNativeScreenHeight(ScreenShareState&, std::uint32_t) override {}
  std::optional<std::string> startNativeScreenShare(ScreenShareState&, const ScreenShareArgs&) override {
    return std::string("the screen-share helper is not available in this build");
  }
};

}  // namespace zorvant::capture
