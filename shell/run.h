#pragma once

namespace zorvant::shell {

/** Starts the application and runs its event loop; returns the process exit code. */
int run(int argc, char** argv);

}  // namespace zorvant::shell
