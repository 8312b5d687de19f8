// Provisional hooks: enough to show the main window and run its page until the window, tray,
// single-instance, deep-link, updater and notification code replaces them.
#include "shell/hooks.h"

namespace zorvant::shell {

std::optional<std::string> setupApp(framework::Application& app) {
  if (framework::Window* main = app.window("main")) {
    main->show();
    main->setFocus();
  }
  return std::nullopt;
}

void onMainWindowEvent(framework::Window&, framework::WindowEvent&) {}

void onSecondInstance(framework::Application&, const std::vector<std::string>&, const std::string&) {}

framework::Plugin updaterPlugin() { return {"updater", nullptr}; }
framework::Plugin processPlugin() { return {"process", nullptr}; }
framework::Plugin shellPlugin() { return {"shell", nullptr}; }
framework::Plugin notificationPlugin() { return {"notification", nullptr}; }
framework::Plugin deepLinkPlugin() { return {"deep-link", nullptr}; }
framework::Plugin singleInstancePlugin(SecondInstanceCallback) { return {"single-instance", nullptr}; }

}  // namespace zorvant::shell
