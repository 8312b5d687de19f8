#pragma once

#include <functional>

#include <string>
#include <vector>

#include "framework/core/app_context.h"
#include "framework/qt/application.h"
#include "shell/plugins/shell_state.h"

namespace zorvant::shell {

/**
 * Sees a second start's arguments before the running instance acts on them; returns true when it
 * took the start. Only the test build has one: the product acts on every second start the same way.
 */
using SecondStartFilter = std::function<bool(ShellState& state, const std::vector<std::string>& args)>;

/** Assembles the application in its start order (plugins, state, setup, window events, commands). */
framework::ApplicationBuilder assembleApplication(SecondStartFilter filter = {});

/**
 * Builds the context on the context thread. Ends the process with exit code 101 when the thread
 * cannot start or the context cannot be built; the framework is never started then.
 */
framework::AppContext buildContextOrExit(const std::function<framework::AppContext()>& build);

/** Starts the application and runs its event loop; returns the process exit code. */
int run(int argc, char** argv, SecondStartFilter filter = {});

}  // namespace zorvant::shell
