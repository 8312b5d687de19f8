// The setup routine (delayed show, the main window's permission handler and its kept page, the tray), the
// window-event handler and the second-instance callback.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWebEngineView>

#include "framework/qt/page_keeper.h"
#include "framework/qt/permission_handler.h"
#include "shell/setup.h"

namespace zorvant::shell {

namespace {

using framework::Application;

QIcon defaultIcon(const Application& app) {
  const auto& icon = app.context().defaultWindowIcon;
  if (icon.rgba.empty() || icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() < static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return {};
  const QImage image(icon.rgba.data(), icon.width, icon.height, icon.width * 4, QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

}  // namespace

std::optional<std::string> setupApp(Application& app, const SharedShellState& shared) {
  installCore(app, shared);
  ShellState& state = *shared;
  // The handlers below live in what the state owns or in the application: a plain pointer is enough.
  ShellState* s = shared.get();
  QTimer::singleShot(kDelayedShowMs, &app, [s] {
    if (s->main) s->main->delayedShow();
  });
  if (framework::Window* main = app.window(kMainLabel); main && main->view()) {
    framework::installPermissionHandler(main->view()->page(), framework::PermissionPolicy::MainWindow);
    framework::keepAppPage(*main);
  }
  installDownloads(app);

  const QIcon icon = defaultIcon(app);
  if (icon.isNull()) return std::string("window icon is configured");
  // The windows' icon too, for task bars and window lists.
  QApplication::setWindowIcon(icon);
  state.trayIcon = framework::makeSystemTrayIcon(&app);
  state.trayHost = state.trayIcon->hostAvailable();
  if (!state.trayIcon->install(
          icon, QString::fromUtf8(kTrayTooltip), trayMenu(),
          [s](const std::string& id) {
            if (s->tray) s->tray->menuChosen(id);
          },
          [s](framework::TrayActivation a) {
            if (s->tray) s->tray->activated(a);
          }))
    return std::string("cannot build the tray icon");
  return std::nullopt;
}

void onMainWindowEvent(ShellState& state, framework::Window& window, framework::WindowEvent& event) {
  if (event.kind != framework::WindowEvent::Kind::CloseRequested) return;
  if (window.label() == kMainLabel) {
    event.preventDefault();
    if (state.main) state.main->closeRequested();
    return;
  }
  // Any other window closes for good, so that its label can be used again.
  window.deleteLater();
}

void onSecondInstance(ShellState& state, const std::vector<std::string>& args) {
  if (state.main) state.main->secondStart(args, state.deepLinks.get());
}

}  // namespace zorvant::shell
