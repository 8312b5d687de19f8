/*
 * Starts the Qt program, builds its web windows and carries events and commands between pages,
 * windows and the program's hooks. ApplicationBuilder::run prepares the environment, the
 * QApplication and the web profile, then lets a timer create plugins, windows and setup inside the
 * event loop. View events reach the window hook through Window's event filter, while calls from
 * pages go through dispatch to the router. Application holds the windows by label and the pages by
 * id, and removes its windows while the profile they use still exists.
 */
#include "framework/qt/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QPalette>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWindowStateChangeEvent>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "framework/core/private_directory.h"
#include "framework/qt/asset_scheme.h"
#include "framework/qt/bridge.h"
#include "framework/qt/quit_signals.h"

namespace zorvant::framework {

bool allowsNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
  if (!isMainFrame || isAppOrigin(originOf(url))) return true;
  // Reached only by a main frame leaving the app origin: a clicked link gives false, a typed load
  // true.
  return type == QWebEnginePage::NavigationTypeTyped;
}

// ---- Window ---------------------------------------------------------------------------------

namespace {

// A window's page: it keeps to the app origin.
class AppPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  // Returning false makes Qt drop the navigation, and the current document stays.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    return allowsNavigation(url, type, isMainFrame);
  }
};

}  // namespace

// The order matters: the page is set on the view before the colour is applied to it, and settings
// and event filter are in place before loading. Showing comes last, so the window first appears
// with its size, position and colour.
Window::Window(Application& app, const WindowConfig& config, QWebEngineProfile* profile)
    : QObject(&app), app_(app), label_(config.label), view_(new QWebEngineView()) {
  // The view is the page's parent, so deleting the view deletes the page too.
  auto* page = new AppPage(profile, view_);
  // No page opens a window of its own: the request is left unanswered and its address handed on.
  connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    app_.openExternalLink(request.requestedUrl().toString(QUrl::FullyEncoded).toStdString());
  });
  bridge_ = new Bridge(app, page, label_);
  view_->setPage(page);
  view_->setWindowTitle(QString::fromStdString(config.title));
  view_->resize(config.width, config.height);
  // A minimum of 0 means no lower limit in that direction.
  view_->setMinimumSize(config.minWidth.value_or(0), config.minHeight.value_or(0));
  // A limit given for one direction leaves the other at Qt's own maximum, so a width limit alone
  // does not restrict the height.
  if (config.maxWidth || config.maxHeight) {
    view_->setMaximumSize(config.maxWidth.value_or(QWIDGETSIZE_MAX), config.maxHeight.value_or(QWIDGETSIZE_MAX));
  }
  // A position needs both coordinates; with only one, placement is left to the window system.
  if (config.x && config.y) view_->move(*config.x, *config.y);
  // Before the page paints, the window shows this colour instead of the engine's white.
  if (config.backgroundColor) {
    // Text that is no colour is skipped and the default background stays.
    if (const auto colour = parseHexColor(*config.backgroundColor)) setBackground(*colour);
  }
  QWebEngineSettings* settings = page->settings();
  // Set on this page's own settings and before load(), so that the first document already obeys
  // it.
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, !config.scriptsDisabled);
  view_->installEventFilter(this);
  const QString url = QString::fromStdString(config.url);
  // A relative address is resolved against the root of the app origin: "index.html" becomes that
  // origin followed by "/index.html". An absolute address is kept as it is.
  pageUrl_ =
      QUrl(url).isRelative() ? QUrl(QString::fromUtf8(kAppOrigin) + QLatin1Char('/')).resolved(QUrl(url)) : QUrl(url);
  view_->load(pageUrl_);
  if (config.visible) show();
}

Window::~Window() {
  // The view has no parent widget and belongs to this object, but the guarded pointer is empty if
  // something else has deleted it. The filter goes first, so that events sent during the deletion
  // do not reach a half-destroyed window.
  if (view_) {
    view_->removeEventFilter(this);
    delete view_.data();
  }
}

// Colours both layers: the web page's own background, and the widget's palette with auto-fill for
// the area behind it. It touches the widgets directly instead of going through runOnMainThread, so
// it must be called on the main thread.
void Window::setBackground(Rgb colour) {
  if (!view_) return;
  const QColor qt(colour.r, colour.g, colour.b);
  view_->page()->setBackgroundColor(qt);
  QPalette palette = view_->palette();
  palette.setColor(QPalette::Window, qt);
  palette.setColor(QPalette::Base, qt);
  view_->setPalette(palette);
  view_->setAutoFillBackground(true);
}

void Window::show() {
  // The guarded pointer is captured instead of this, so a queued call that runs after the view is
  // gone does nothing. The operations below work the same way.
  runOnMainThread([view = view_] {
    if (view) view->show();
  });
}
void Window::hide() {
  runOnMainThread([view = view_] {
    if (view) view->hide();
  });
}
void Window::unminimize() {
  runOnMainThread([view = view_] {
    // Clears only the minimized bit, so a window that was maximized before comes back maximized.
    if (view) view->setWindowState(view->windowState() & ~Qt::WindowMinimized);
  });
}
void Window::setFocus() {
  runOnMainThread([view = view_] {
    if (!view) return;
    view->raise();
    view->activateWindow();
  });
}
void Window::close() {
  runOnMainThread([view = view_] {
    // Takes the same path as the user's close button: the view gets a close event, and the window
    // hook can still refuse it.
    if (view) view->close();
  });
}
bool Window::isVisible() const {
  // A view that is gone counts as not visible.
  return queryOnMainThread<bool>([view = view_] { return view && view->isVisible(); });
}
bool Window::isMinimized() const {
  return queryOnMainThread<bool>([view = view_] { return view && view->isMinimized(); });
}

// Translates Qt events of the view into window events. Returning false lets Qt handle the event as
// usual; only a refused close is swallowed.
bool Window::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_) return false;
  switch (event->type()) {
    case QEvent::Close: {
      // Built here instead of through deliver(), because the hook's answer in prevented is needed
      // afterwards.
      WindowEvent e{WindowEvent::Kind::CloseRequested};
      app_.deliverWindowEvent(*this, e);
      if (e.prevented) {
        // Both steps are needed: ignoring the event tells Qt that the close was refused, and
        // returning true keeps the view from handling it.
        event->ignore();
        return true;
      }
      break;
    }
    case QEvent::WindowActivate:
      deliver(WindowEvent::Kind::Focused);
      break;
    case QEvent::WindowDeactivate:
      deliver(WindowEvent::Kind::Unfocused);
      break;
    case QEvent::Resize:
      deliver(WindowEvent::Kind::Resized);
      break;
    case QEvent::Move:
      deliver(WindowEvent::Kind::Moved);
      break;
    case QEvent::WindowStateChange:
      // Qt sends this after any state change, including maximizing and restoring, so the new state
      // is checked first.
      if (view_->isMinimized()) deliver(WindowEvent::Kind::Minimized);
      break;
    default:
      break;
  }
  return false;
}

void Window::deliver(WindowEvent::Kind kind, QEvent*) {
  WindowEvent e{kind};
  app_.deliverWindowEvent(*this, e);
}

// ---- Builder --------------------------------------------------------------------------------

ApplicationBuilder& ApplicationBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

void ApplicationBuilder::manageErased(const std::type_info& type, std::shared_ptr<void> state) {
  // emplace leaves an existing entry alone and reports false, which exposes a second registration
  // of the same type.
  if (!states_.emplace(std::type_index(type), std::move(state)).second) {
    fatal(std::string("state for type '") + type.name() + "' is already being managed");
  }
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::onWindowEvent(WindowEventHook hook) {
  windowEvent_ = std::move(hook);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::invokeHandler(AppInvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::onQuit(QuitHook hook) {
  quit_ = std::move(hook);
  return *this;
}

namespace {

// The configured web-view switches go through the environment, before the engine starts;
// switches the engine already has from the environment stay in front.
void passBrowserArgs(const AppConfig& config) {
  // The switches apply to the whole engine, not to one window, so the first window with a
  // non-empty value decides and later ones are not merged.
  std::string args;
  for (const WindowConfig& window : config.windows) {
    if (!window.additionalBrowserArgs.empty()) {
      args = window.additionalBrowserArgs;
      break;
    }
  }
  if (args.empty()) return;
  const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // With "--a" in the environment and "--b" configured, the result is "--a --b"; an empty variable
  // adds no leading space.
  std::string flags = existing != nullptr && *existing != '\0' ? std::string(existing) + " " + args : args;
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// The framework's own event commands: a page listens and stops listening by event name.
void registerEventCommands(Application& app) {
  // Both commands share this argument check. It throws before the registry is touched, so a
  // missing or non-text event name changes no subscription.
  auto take = [](const InvokeRequest& request) {
    if (!request.args.is_object() || !request.args.contains("event") || !request.args["event"].is_string()) {
      throw InvokeError("invalid args `event` for command `" + request.command + "`: expected a string");
    }
    return request.args["event"].get<std::string>();
  };
  app.registerCommand("plugin:event|listen", [&app, take](const InvokeRequest& request, const ResponderPtr& responder) {
    const std::string event = take(request);
    // The subscription is tied to the calling page's id, which emitAll later uses to find the
    // page.
    if (!app.events().listen(request.page, event)) {
      responder->reject("invalid event name " + event);
      return;
    }
    responder->resolve(nullptr);
  });
  app.registerCommand("plugin:event|unlisten",
                      [&app, take](const InvokeRequest& request, const ResponderPtr& responder) {
                        app.events().unlisten(request.page, take(request));
                        // Unlistening reports success whether or not the page was listening.
                        responder->resolve(nullptr);
                      });
}

}  // namespace

// Moves the hooks, plugins and states out of the builder, so a builder serves for one run.
ApplicationBuilder::RunResult ApplicationBuilder::run(AppContext context, int& argc, char** argv) {
  passBrowserArgs(context.config);
  // Qt WebEngine accepts custom URL schemes only before the application object exists.
  registerAppScheme();
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(context.config.identifier));
  QApplication::setApplicationVersion(QString::fromStdString(context.config.version));
  // The desktop entry is named after the identifier; window managers match the windows to it.
  QGuiApplication::setDesktopFileName(QString::fromStdString(context.config.identifier));
  // Closing the last window leaves the program running; the loop ends through an explicit exit.
  QApplication::setQuitOnLastWindowClosed(false);
  // Leaves through the event loop with code 0, so the quit hook and the destructors still run.
  QuitSignals quitSignals([](int) { QCoreApplication::exit(0); });

  // The profile holds the session's tokens: the folder is the user's alone.
  const QString dataDir = QString::fromStdString(context.dataDirectory);
  if (dataDir.isEmpty() || !ensurePrivateDirectory(std::filesystem::path(context.dataDirectory))) {
    return {1, "cannot create the data folder " + context.dataDirectory};
  }
  // Owned by qtApp, which is declared before the application object and therefore outlives it and
  // its windows.
  auto* profile = new QWebEngineProfile(QString::fromStdString(context.config.identifier), &qtApp);
  profile->setPersistentStoragePath(dataDir + QStringLiteral("/profile"));
  profile->setCachePath(dataDir + QStringLiteral("/cache"));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  // Takes what it needs from the context here, before the context is moved into the application
  // below.
  profile->installUrlSchemeHandler(kAppScheme, new AssetSchemeHandler(context.assets, context.decodeAsset, profile));

  // Declared outside the inner block because the start routine writes to it by reference while the
  // event loop runs.
  std::optional<std::string> error;
  {
    Application app(std::move(context), std::move(states_), std::move(windowEvent_), profile);
    registerEventCommands(app);
    AppInvokeHandler invoke = std::move(invoke_);
    app.router().setProgramHandler([&app, invoke](const InvokeRequest& request, const ResponderPtr& responder) {
      // Without a program handler the answer is false, the same as for a command the handler does
      // not know.
      return invoke ? invoke(app, request, responder) : false;
    });
    SetupHook setup = std::move(setup_);
    std::vector<Plugin> plugins = std::move(plugins_);
    // Once the event loop runs: plugins, then the configured windows, then the setup routine.
    QTimer::singleShot(0, &app, [&app, &error, plugins = std::move(plugins), setup = std::move(setup)] {
      for (const Plugin& plugin : plugins) {
        if (plugin.init) plugin.init(app);
      }
      // Copied on purpose: the remembered colour replaces the configured one for this start only,
      // and the context keeps its own value.
      for (WindowConfig config : app.context().config.windows) {
        if (const auto colour = app.startBackground(config)) config.backgroundColor = formatHexColor(*colour);
        // Entries with create off are skipped. A failure, such as a duplicate label, stops the
        // loop with code 1, and neither later windows nor the setup routine follow.
        if (config.create && app.createWindow(config) == nullptr) {
          error = "cannot create the window " + config.label;
          QCoreApplication::exit(1);
          return;
        }
      }
      if (setup) {
        // The setup routine returns a text only on failure; an empty optional means success.
        if (auto failure = setup(app)) fatal("Failed to setup app: error encountered during setup hook: " + *failure);
      }
    });
    const int code = QApplication::exec();
    // Also runs after a failed window creation, while the application object still exists.
    if (quit_) quit_(app);
    if (error) return {code, error};
    return {code, std::nullopt};
  }
}

// ---- Application ----------------------------------------------------------------------------

Application::Application(AppContext context, ManagedStates states, WindowEventHook windowEvent,
                         QWebEngineProfile* profile)
    : context_(std::move(context)),
      states_(std::move(states)),
      windowEvent_(std::move(windowEvent)),
      profile_(profile) {}

Application::~Application() {
  // Windows (and their pages) go before the profile they use.
  const auto windows = windows_;
  windows_.clear();
  for (auto& [label, window] : windows) delete window;
}

Window* Application::window(const std::string& label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<Window*> Application::windows() const {
  std::vector<Window*> out;
  for (const auto& [label, window] : windows_) out.push_back(window);
  return out;
}

// The label is the key for lookups, so an empty or already used one is refused before any widget
// is made.
Window* Application::createWindow(const WindowConfig& config) {
  if (config.label.empty() || windows_.count(config.label) != 0) return nullptr;
  auto* window = new Window(*this, config, profile_);
  // Entered only after construction, so window(label) does not yet find it for events delivered
  // from inside the constructor.
  windows_[config.label] = window;
  // Keeps the map free of dangling pointers when a window is deleted outside the application's
  // destructor.
  connect(window, &QObject::destroyed, this, [this, window] { windowDestroyed(window); });
  return window;
}

namespace {

// The colours that pages set for their windows, by label, in the data folder.
QString backgroundsFile(const AppContext& context) {
  return QString::fromStdString(context.dataDirectory) + QStringLiteral("/window-backgrounds.json");
}

std::string readBackgrounds(const AppContext& context) {
  QFile file(backgroundsFile(context));
  // A missing or oversized file yields empty text, which the parsing side treats as nothing
  // remembered.
  if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(kMaxRememberedBackgrounds)) return {};
  return file.readAll().toStdString();
}

}  // namespace

std::optional<Rgb> Application::startBackground(const WindowConfig& config) const {
  // The namespace is spelled out because the member of the same name would hide the free function.
  return framework::startBackground(readBackgrounds(context_), config.label, config.backgroundColor);
}

void Application::rememberBackground(const std::string& label, Rgb colour) {
  const std::string before = readBackgrounds(context_);
  const std::string after = framework::rememberBackground(before, label, colour);
  // Setting the same colour again gives the same text, which saves a disk write.
  if (after == before) return;
  // Written whole or not at all, and readable by the user alone, like the rest of the data folder.
  QSaveFile file(backgroundsFile(context_));
  // Failing to save is not reported; the next start then uses what was remembered before or the
  // configured colour.
  if (!file.open(QIODevice::WriteOnly)) return;
  // Set before any content is written, so the text is not readable by others even briefly.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(after.data(), static_cast<qint64>(after.size()));
  // Moves the finished temporary file into place; after a failed write the old file stays.
  file.commit();
}

// Runs from the destroyed signal, when the Window part of the object is already gone. It therefore
// searches by pointer and does not ask the window for its label.
void Application::windowDestroyed(Window* window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second == window) {
      windows_.erase(it);
      return;
    }
  }
}

void Application::deliverWindowEvent(Window& window, WindowEvent& event) {
  if (windowEvent_) windowEvent_(window, event);
}

void Application::emitAll(const std::string& event, const ReplyJson& payload) {
  // Serialized once on the calling thread, so the queued work does not depend on the caller's
  // payload. Invalid UTF-8 is replaced instead of making dump() throw.
  const std::string json = payload.dump(-1, ' ', false, ReplyJson::error_handler_t::replace);
  // The listener and page lookups happen inside this call, so an emit from another thread leaves
  // both to the main thread.
  runOnMainThread([this, event, json] {
    for (const PageId id : events_.listeners(event)) {
      const auto it = pages_.find(id);
      // A listener whose page is no longer registered is skipped.
      if (it != pages_.end()) it->second->sendEvent(event, json);
    }
  });
}

void Application::dispatch(const InvokeRequest& request, const ResponderPtr& responder) {
  router_.dispatch(request, responder);
}

// A new document has none of the previous one's handlers, so old subscriptions are dropped and its
// scripts must listen again.
void Application::documentStarted(PageId page) { events_.forgetPage(page); }

void Application::pageAdded(PageId id, Page& page) { pages_[id] = &page; }

void Application::pageRemoved(PageId id) {
  // Drops both the pointer and the subscriptions, so later events no longer reach the page.
  pages_.erase(id);
  events_.forgetPage(id);
}

void Application::exit(int code) { QCoreApplication::exit(code); }

}  // namespace zorvant::framework
