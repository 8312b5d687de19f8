// The framework's own commands on windows, web views and the application, the permission check
// that guards every plugin command, and the controllers of `main` and the tray.
#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineView>

#include "framework/core/permissions.h"
#include "framework/qt/page_keeper.h"
#include "framework/qt/permission_handler.h"
#include "framework/qt/windows.h"
#include "shell/plugins/plugins.h"

namespace zorvant::shell {

namespace {

using framework::Application;

// `main` looked up by its label at each operation: no reference is held between calls.
class AppMainWindow : public MainWindowOps {
 public:
  explicit AppMainWindow(Application& app) : app_(app) {}
  bool exists() const override { return main() != nullptr; }
  void show() override {
    if (auto* w = main()) w->show();
  }
  void hide() override {
    if (auto* w = main()) w->hide();
  }
  void minimize() override {
    if (auto* w = main())
      framework::runOnMainThread([view = QPointer<QWebEngineView>(w->view())] {
        if (view) view->showMinimized();
      });
  }
  void unminimize() override {
    if (auto* w = main()) w->unminimize();
  }
  void setFocus() override {
    if (auto* w = main()) w->setFocus();
  }
  bool isVisible() const override {
    auto* w = main();
    return w && w->isVisible();
  }

 private:
  framework::Window* main() const { return app_.window(kMainLabel); }
  Application& app_;
};

}  // namespace

std::vector<std::string> processArguments() {
  std::vector<std::string> args;
  for (const QString& arg : QCoreApplication::arguments()) args.push_back(arg.toStdString());
  return args;
}

void installCore(Application& app, const SharedShellState& state) {
  ShellState& s = *state;
  if (s.coreInstalled) return;
  s.coreInstalled = true;
  // Everything held here points into the application: drop it with the application.
  QObject::connect(&app, &QObject::destroyed, [state] { *state = ShellState{}; });
  // The authority was built with the context, on the context thread.
  app.setPermissionCheck([&app](std::string_view command, std::string_view label, std::string_view origin) {
    return framework::decidePermission(app.context().permissions, command, label, origin).allowed;
  });
  s.ops = std::make_unique<AppMainWindow>(app);
  ShellState* raw = state.get();
  s.main = std::make_unique<MainWindowController>(
      *s.ops, [&app](const std::string& event, const nlohmann::ordered_json& payload) { app.emitAll(event, payload); },
      [raw] { return raw->trayHost; });
  s.tray = std::make_unique<TrayController>(*s.main, [&app](int code) { app.exit(code); });
  framework::registerWindowCommands(app);
  framework::registerBackgroundCommand(app);
  framework::registerAppCommands(app);
  framework::registerWebviewCommands(app, [](framework::Window& window) {
    // No other window grants anything; answering keeps a request from hanging.
    if (window.view()) framework::installPermissionHandler(window.view()->page(), framework::PermissionPolicy::DenyAll);
    if (keepsOwnPage(window.label())) framework::keepAppPage(window);
  });
}

}  // namespace zorvant::shell
