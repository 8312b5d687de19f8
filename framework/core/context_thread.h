#pragma once
// A body run on a thread with an explicit stack size, joined before the caller goes on, and the
// fatal end of the process that the start-up failures share.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zorvant::framework {

inline constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;
inline constexpr int kFatalExitCode = 101;

struct ThreadOutcome {
  enum class Status { Finished, NotStarted, Failed } status = Status::Finished;
  std::string message;  // the system's description (NotStarted) or the body's error (Failed)
};

/** Runs body on a new named thread with the given stack and waits for it. An escaping exception is Failed. */
ThreadOutcome runOnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body);

/** Writes one line to standard error and ends the process at once with exit code 101. */
[[noreturn]] void fatal(std::string_view message);

}  // namespace zorvant::framework
