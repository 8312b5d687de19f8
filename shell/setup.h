#pragma once
// The hooks that run registers besides the plugins: the setup routine, the window-event handler
// and the second-instance callback, each over the application's shared shell state.

#include <optional>
#include <string>
#include <vector>

#include "framework/qt/application.h"
#include "shell/plugins/plugins.h"

namespace zorvant::shell {

/** Called once when the event loop is ready and the window main exists; an error text is fatal. */
std::optional<std::string> setupApp(framework::Application& app, const SharedShellState& state);

/** Every event of every window. */
void onMainWindowEvent(ShellState& state, framework::Window& window, framework::WindowEvent& event);

/** In the running instance: the arguments and working folder of a second start. */
void onSecondInstance(ShellState& state, const std::vector<std::string>& args);

}  // namespace zorvant::shell
