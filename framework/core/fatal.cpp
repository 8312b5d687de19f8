/*
 * Prints a message and exits without running destructors or atexit handlers, hence the explicit
 * flush.
 */
#include "framework/core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace zorvant::framework {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

}  // namespace zorvant::framework
