#pragma once

#include <functional>

#include "framework/core/app_context.h"
#include "framework/qt/application.h"

namespace zorvant::shell {

/** Assembles the application in its start order (plugins, state, setup, window events, commands). */
framework::ApplicationBuilder assembleApplication();

/**
 * Builds the context on the context thread. Ends the process with exit code 101 when the thread
 * cannot start or the context cannot be built; the framework is never started then.
 */
framework::AppContext buildContextOrExit(const std::function<framework::AppContext()>& build);

/** Starts the application and runs its event loop; returns the process exit code. */
int run(int argc, char** argv);

}  // namespace zorvant::shell
