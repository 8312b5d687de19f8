#pragma once
// Native screen share: one helper program at a time, driven through lines on its standard input,
// with its output copied to standard error and screenshare.log and failure lines passed to the page.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_records.h"

namespace zorvant::capture {

inline constexpr char kScreenShareFailedEvent[] = "zorvant://screenshare-failed";
inline constexpr char kHelperProgramName[] = "zorvant-screenshare";
inline constexpr char kFrameFileName[] = "zorvant-wgc-frame.png";
inline constexpr char kScreenShareLogName[] = "screenshare.log";
inline constexpr char kScreenShareLogPrefix[] = "[screenshare] ";
inline constexpr std::chrono::milliseconds kHelperStopGrace{1500};

/** Emits a shell event to every page. Called on the screen-share thread; must be thread-safe. */
using EventEmitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;

struct ScreenShareOptions {
  /** The helper program; empty: zorvant-screenshare beside this process's executable. */
  std::filesystem::path helperProgram;
  /** Folder of screenshare.log; nullopt: no log file, standard error only. */
  std::optional<std::filesystem::path> logDirectory;
  /** The per-user private folder (mode 0700) for the helper's frame file; empty: the helper gets no frame path. */
  std::filesystem::path frameDirectory;
};

/**
 * The managed screen-share state: at most one running helper, guarded by one lock. Helpers live on
 * a thread of the state's own, started with the first helper (needs a QCoreApplication then); they
 * are ended when the state is destroyed.
 */
class ScreenShareState {
 public:
  explicit ScreenShareState(ScreenShareOptions options = {});
  ~ScreenShareState();
  ScreenShareState(const ScreenShareState&) = delete;
  ScreenShareState& operator=(const ScreenShareState&) = delete;

  /** Whether a helper is stored (it may have ended by itself since). */
  bool hasHelper() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend std::optional<std::string> startNativeScreenShare(ScreenShareState&, const ScreenShareArgs&, EventEmitter);
  friend void stopNativeScreenShare(ScreenShareState&);
  friend void setNativeScreenHeight(ScreenShareState&, std::uint32_t);
};

/**
 * Stops a stored helper, starts a new one and keeps it. Returns the error text when the helper
 * cannot be started (no helper is kept then), nullopt on success. Blocks while the process starts;
 * call it off the event loop thread.
 */
std::optional<std::string> startNativeScreenShare(ScreenShareState& state, const ScreenShareArgs& args,
                                                  EventEmitter emitEvent);
/** Takes the stored helper out and asks it to stop: "stop", then the process is ended 1.5 s later. Returns at once. */
void stopNativeScreenShare(ScreenShareState& state);
/** Writes "height N" to a stored helper; does nothing without one. */
void setNativeScreenHeight(ScreenShareState& state, std::uint32_t height);

/** The helper's nine environment variables, in the order the helper documents them. */
std::vector<std::pair<std::string, std::string>> helperEnvironment(const ScreenShareArgs& args,
                                                                   const std::string& framePath);

/** Whether an output line reports that the share failed. */
bool isScreenShareFailureLine(const std::string& text);

}  // namespace zorvant::capture
