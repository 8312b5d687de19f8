#pragma once
// The hooks that run registers, with provisional bodies in hooks_provisional.cpp until the main
// window, tray, single-instance and deep-link code brings its own: define these functions in
// your file and drop hooks_provisional.cpp from shell/CMakeLists.txt; run.cpp stays as it is.

#include <optional>
#include <string>
#include <vector>

#include "framework/qt/application.h"

namespace zorvant::shell {

/** Called once when the event loop is ready and the window main exists; an error text is fatal. */
std::optional<std::string> setupApp(framework::Application& app);

/** Every event of every window. */
void onMainWindowEvent(framework::Window& window, framework::WindowEvent& event);

/** In the running instance: the arguments and working folder of a second start. */
void onSecondInstance(framework::Application& app, const std::vector<std::string>& args, const std::string& cwd);

using SecondInstanceCallback = void (*)(framework::Application&, const std::vector<std::string>&, const std::string&);

// The framework's plugins, registered by run in this order.
framework::Plugin updaterPlugin();
framework::Plugin processPlugin();
framework::Plugin shellPlugin();
framework::Plugin notificationPlugin();
framework::Plugin deepLinkPlugin();
framework::Plugin singleInstancePlugin(SecondInstanceCallback callback);

}  // namespace zorvant::shell
