#pragma once
// A body run on a thread with an explicit stack size, joined before the caller goes on.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zorvant::framework {

inline constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;

struct ThreadOutcome {
  enum class Status { Finished, NotStarted, Failed } status = Status::Finished;
  std::string message;  // the system's description (NotStarted) or the body's error (Failed)
};

/** Runs body on a new named thread with the given stack and waits for it. An escaping exception is Failed. */
ThreadOutcome runOnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body);

}  // namespace zorvant::framework
