#pragma once
// The framework's plugins as the shell registers them, one file each beside this header. Each
// installs the framework's own window and app commands first, whichever starts first.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/qt/application.h"
#include "shell/plugins/shell_state.h"

namespace zorvant::shell {

using SharedShellState = std::shared_ptr<ShellState>;

/** In the running instance: the arguments and working folder of a second start. */
using SecondInstanceCallback =
    std::function<void(framework::Application&, const std::vector<std::string>& args, const std::string& cwd)>;

framework::Plugin updaterPlugin(SharedShellState state);
framework::Plugin processPlugin(SharedShellState state);
framework::Plugin shellPlugin(SharedShellState state);
framework::Plugin notificationPlugin(SharedShellState state);
framework::Plugin deepLinkPlugin(SharedShellState state);
framework::Plugin singleInstancePlugin(SharedShellState state, SecondInstanceCallback callback);

/** The framework's own part: the permission check, the window, web-view and app commands, `main`'s controllers. */
void installCore(framework::Application& app, const SharedShellState& state);

/** After the event loop has ended: starts the program again when a page asked for a restart. */
bool startPendingRestart();

/** This process's command line, the program path first. */
std::vector<std::string> processArguments();

}  // namespace zorvant::shell
