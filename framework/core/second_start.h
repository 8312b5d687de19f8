#pragma once
// The message in which a second start hands its arguments and working folder to the running
// instance. Plain C++: it comes from a local peer, so it is read with a cap and checked whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvant::framework {

struct SecondStart {
  std::vector<std::string> args;  // the program path first
  std::string cwd;
};

/** Messages above this are dropped unread: a local peer gets no unbounded buffer. */
inline constexpr std::size_t kMaxSecondStartMessage = 64 * 1024;

/** {"args": [strings, at least the program path], "cwd": string}; anything else is refused. */
std::optional<SecondStart> parseSecondStartMessage(std::string_view bytes);
/** The message for `start`; when it would exceed the cap only the program path goes along. */
std::string encodeSecondStartMessage(const SecondStart& start);

}  // namespace zorvant::framework
