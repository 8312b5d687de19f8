#pragma once
// The fatal end of the process that the start-up failures share.

#include <string_view>

namespace zorvant::framework {

inline constexpr int kFatalExitCode = 101;

/** Writes one line to standard error and ends the process at once with exit code 101. */
[[noreturn]] void fatal(std::string_view message);

}  // namespace zorvant::framework
