// The shell's hooks: the framework's plugins, the setup routine, the window-event handler and
// the second-instance callback, over the main window, the tray, the single instance and the
// deep-link, notification, process and updater commands.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTimer>
#include <QWebEngineView>

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <memory>

#include "context/permissions.h"
#include "framework/core/deep_link.h"
#include "framework/core/permissions.h"
#include "framework/qt/notifier.h"
#include "framework/qt/permission_handler.h"
#include "framework/qt/single_instance.h"
#include "framework/qt/tray.h"
#include "framework/qt/windows.h"
#include "shell/hooks.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace zorvant::shell {

namespace {

using framework::Application;
using framework::InvokeRequest;
using framework::ResponderPtr;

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

struct Desktop {
  bool coreInstalled = false;
  std::unique_ptr<AppMainWindow> ops;
  std::unique_ptr<MainWindowController> main;
  std::unique_ptr<TrayController> tray;
  std::unique_ptr<framework::TrayIcon> trayIcon;
  bool trayHost = false;
  std::unique_ptr<framework::Notifier> notifier;
  std::unique_ptr<framework::DeepLinkState> deepLinks;
  framework::SingleInstance* instance = nullptr;  // owned by the application object
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

const framework::PermissionAuthority& authority() {
  static const framework::PermissionAuthority a = context::buildPermissionAuthority();
  return a;
}

std::vector<std::string> processArguments() {
  std::vector<std::string> args;
  for (const QString& arg : QCoreApplication::arguments()) args.push_back(arg.toStdString());
  return args;
}

// The framework's own part, shared by every plugin: whichever starts first installs it.
void installCore(Application& app) {
  Desktop& d = desktop();
  if (d.coreInstalled) return;
  d.coreInstalled = true;
  // Everything held here points into the application: drop it with the application.
  QObject::connect(&app, &QObject::destroyed, [] { desktop() = Desktop{}; });
  app.setPermissionCheck([](std::string_view command, std::string_view label, std::string_view origin) {
    return framework::decidePermission(authority(), command, label, origin).allowed;
  });
  d.ops = std::make_unique<AppMainWindow>(app);
  d.main = std::make_unique<MainWindowController>(
      *d.ops, [&app](const std::string& event, const nlohmann::ordered_json& payload) { app.emitAll(event, payload); },
      [] { return desktop().trayHost; });
  d.tray = std::make_unique<TrayController>(*d.main, [&app](int code) { app.exit(code); });
  framework::registerWindowCommands(app);
  framework::registerAppCommands(app);
  framework::registerWebviewCommands(app, [](framework::Window& window) {
    // No other window grants anything; answering keeps a request from hanging.
    if (window.view()) framework::installPermissionHandler(window.view()->page(), framework::PermissionPolicy::DenyAll);
  });
}

QIcon defaultIcon(const Application& app) {
  const auto& icon = app.context().defaultWindowIcon;
  if (icon.rgba.empty() || icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() < static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return {};
  const QImage image(icon.rgba.data(), icon.width, icon.height, icon.width * 4, QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

std::string textArg(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

#ifdef ZORVANT_TEST_HOOKS
// Test builds only: a second start can drive what a person would do with the tray or the window.
bool runTestHook(const std::vector<std::string>& args) {
  const std::string trayPrefix = "--test-tray-menu=";
  for (const auto& arg : args) {
    if (arg.rfind(trayPrefix, 0) == 0) {
      desktop().tray->menuChosen(arg.substr(trayPrefix.size()));
      return true;
    }
    if (arg == "--test-close-main") {
      if (desktop().ops && desktop().ops->exists())
        QMetaObject::invokeMethod(qApp, [] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<QWebEngineView*>(w); view && view->isVisible()) view->close();
        });
      return true;
    }
  }
  return false;
}
#endif

}  // namespace

std::optional<std::string> setupApp(Application& app) {
  installCore(app);
  Desktop& d = desktop();
  QTimer::singleShot(kDelayedShowMs, &app, [] {
    if (desktop().main) desktop().main->delayedShow();
  });
  if (framework::Window* main = app.window(kMainLabel); main && main->view())
    framework::installPermissionHandler(main->view()->page(), framework::PermissionPolicy::MainWindow);

  const QIcon icon = defaultIcon(app);
  if (icon.isNull()) return std::string("window icon is configured");
  d.trayIcon = framework::makeSystemTrayIcon(&app);
  d.trayHost = d.trayIcon->hostAvailable();
  if (!d.trayIcon->install(
          icon, QString::fromUtf8(kTrayTooltip), trayMenu(),
          [](const std::string& id) {
            if (desktop().tray) desktop().tray->menuChosen(id);
          },
          [](framework::TrayActivation a) {
            if (desktop().tray) desktop().tray->activated(a);
          }))
    return std::string("cannot build the tray icon");
  return std::nullopt;
}

void onMainWindowEvent(framework::Window& window, framework::WindowEvent& event) {
  if (event.kind != framework::WindowEvent::Kind::CloseRequested) return;
  if (window.label() == kMainLabel) {
    event.preventDefault();
    if (desktop().main) desktop().main->closeRequested();
    return;
  }
  // Any other window closes for good, so that its label can be used again.
  window.deleteLater();
}

void onSecondInstance(Application&, const std::vector<std::string>& args, const std::string&) {
#ifdef ZORVANT_TEST_HOOKS
  if (runTestHook(args)) return;
#endif
  if (desktop().main) desktop().main->secondStart(args, desktop().deepLinks.get());
}

framework::Plugin updaterPlugin() {
  return {"updater", [](Application& app) {
            installCore(app);
            for (const char* name : {"plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
                                     "plugin:updater|download_and_install"})
              app.registerCommand(name, [](const InvokeRequest& request, const ResponderPtr& r) {
                r->reject(request.command + ": not implemented");
              });
          }};
}

framework::Plugin processPlugin() {
  return {
      "process", [](Application& app) {
        installCore(app);
        app.registerCommand("plugin:process|exit", [&app](const InvokeRequest& request, const ResponderPtr& r) {
          int code = 0;
          if (request.args.is_object() && request.args.contains("code")) {
            const auto& value = request.args["code"];
            if (!value.is_number_integer() || value.get<long long>() < INT32_MIN || value.get<long long>() > INT32_MAX)
              return void(r->reject("invalid args `code` for command `exit`: expected a 32-bit integer"));
            code = static_cast<int>(value.get<long long>());
          }
          r->resolve(nullptr);
          app.exit(code);
        });
        app.registerCommand("plugin:process|restart", [&app](const InvokeRequest&, const ResponderPtr& r) {
          // The new process must find the name free, or it would hand itself to this one and end.
          if (desktop().instance) desktop().instance->release();
          QStringList args = QCoreApplication::arguments();
          const QString program = QCoreApplication::applicationFilePath();
          if (!args.isEmpty()) args.removeFirst();
          if (!QProcess::startDetached(program, args, QDir::currentPath())) {
            if (desktop().instance) desktop().instance->start({processArguments(), QDir::currentPath().toStdString()});
            return void(r->reject("cannot restart " + program.toStdString()));
          }
          r->resolve(nullptr);
          app.exit(0);
        });
      }};
}

framework::Plugin shellPlugin() {
  // The helper is started by the native side; no page of the program runs programs.
  return {"shell", [](Application& app) { installCore(app); }};
}

framework::Plugin notificationPlugin() {
  return {"notification", [](Application& app) {
            installCore(app);
            desktop().notifier =
                std::make_unique<framework::DBusNotifier>(QString::fromStdString(app.context().config.productName),
                                                          QString::fromStdString(app.context().config.identifier));
            const auto granted = [](const InvokeRequest&, const ResponderPtr& r) { r->resolve(true); };
            const auto state = [](const InvokeRequest&, const ResponderPtr& r) { r->resolve("granted"); };
            app.registerCommand("plugin:notification|is_permission_granted", granted);
            app.registerCommand("plugin:notification|request_permission", state);
            app.registerCommand("plugin:notification|permission_state", state);
            app.registerCommand("plugin:notification|notify", [](const InvokeRequest& request, const ResponderPtr& r) {
              const nlohmann::json& options =
                  request.args.is_object() && request.args.contains("options") ? request.args["options"] : request.args;
              if (!options.is_object() || !options.contains("title") || !options["title"].is_string())
                return void(r->reject("invalid args `options` for command `notify`: a title text is required"));
              if (desktop().notifier) desktop().notifier->notify(textArg(options, "title"), textArg(options, "body"));
              r->resolve(nullptr);
            });
          }};
}

framework::Plugin deepLinkPlugin() {
  return {"deep-link", [](Application& app) {
            installCore(app);
            std::vector<std::string> schemes{"zorvant"};
            const auto& plugins = app.context().config.plugins;
            if (plugins.is_object() && plugins.contains("deep-link")) {
              const auto& configured = plugins["deep-link"];
              if (configured.contains("desktop") && configured["desktop"].contains("schemes") &&
                  configured["desktop"]["schemes"].is_array()) {
                schemes.clear();
                for (const auto& s : configured["desktop"]["schemes"])
                  if (s.is_string()) schemes.push_back(s.get<std::string>());
              }
            }
            desktop().deepLinks = std::make_unique<framework::DeepLinkState>(schemes);
            // At a first start the link of the own command line becomes current; no page listens yet.
            desktop().deepLinks->handleCommandLine(processArguments());
            app.registerCommand("plugin:deep-link|get_current", [](const InvokeRequest&, const ResponderPtr& r) {
              const auto current = desktop().deepLinks ? desktop().deepLinks->current() : std::nullopt;
              if (current) r->resolve(nlohmann::ordered_json::array({*current}));
              else r->resolve(nullptr);
            });
          }};
}

framework::Plugin singleInstancePlugin(SecondInstanceCallback callback) {
  return {"single-instance", [callback](Application& app) {
            installCore(app);
            auto* instance =
                new framework::SingleInstance(QString::fromStdString(app.context().config.identifier), {}, &app);
            instance->setHandler([&app, callback](const framework::SecondStart& start) {
              if (callback) callback(app, start.args, start.cwd);
            });
            const auto role = instance->start({processArguments(), QDir::currentPath().toStdString()});
            if (role == framework::SingleInstance::Role::Forwarded) {
              // Handed over before any window or tray icon exists: end here, quietly and with 0.
              std::fflush(nullptr);
              ::_exit(0);
            }
            desktop().instance = instance;
          }};
}

}  // namespace zorvant::shell
