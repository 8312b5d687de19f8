#pragma once
// The screen-share state and the seam for the capture and screen-share command bodies. The
// dispatcher takes the arguments; the bodies plug in through ScreenShareCommands. Until they do,
// IdleScreenShareCommands answers as an idle shell with nothing to capture.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_records.h"
#include "framework/core/invoke.h"

namespace zorvant::shell {

/** A running screen-share helper; the screen-share code derives its own handle from it. */
class HelperHandle {
 public:
  virtual ~HelperHandle() = default;
};

/** Managed state: one lock over the optional running helper. Registered once, empty. */
struct ScreenShareState {
  std::mutex lock;
  std::unique_ptr<HelperHandle> helper;
};

using CaptureSource = capture::CaptureSource;
using ScreenShareStart = capture::ScreenShareArgs;
using capture::toJson;

class ScreenShareCommands {
 public:
  virtual ~ScreenShareCommands() = default;
  virtual std::vector<CaptureSource> listCaptureSources() = 0;
  virtual bool markCaptureWindow(std::uint32_t id) = 0;
  virtual bool unmarkCaptureWindow(std::uint32_t id) = 0;
  virtual void stopNativeScreenShare(ScreenShareState& state) = 0;
  virtual void setNativeScreenHeight(ScreenShareState& state, std::uint32_t height) = 0;
  /** Runs on a worker thread. Returns the error text when the helper could not be started. */
  virtual std::optional<std::string> startNativeScreenShare(ScreenShareState& state, const ScreenShareStart& start) = 0;
};

class IdleScreenShareCommands final : public ScreenShareCommands {
 public:
  std::vector<CaptureSource> listCaptureSources() override { return {}; }
  bool markCaptureWindow(std::uint32_t) override { return false; }
  bool unmarkCaptureWindow(std::uint32_t) override { return false; }
  void stopNativeScreenShare(ScreenShareState&) override {}
  void setNativeScreenHeight(ScreenShareState&, std::uint32_t) override {}
  std::optional<std::string> startNativeScreenShare(ScreenShareState&, const ScreenShareStart&) override {
    return std::string("the screen-share helper is not available in this build");
  }
};

}  // namespace zorvant::shell
