#pragma once
// The application object: assembled on a builder, then run with the application context.
//
// Hooks for the other parts of the program (all on the main thread unless said otherwise):
//
//   ApplicationBuilder builder;
//   builder.plugin({"name", [](Application& app) { ... }})  // plugins, initialised in the order given,
//                                                             // once the event loop is ready, before the
//                                                             // configured windows are created
//          .manage(std::make_shared<T>())                   // managed state: one value per type; a second
//                                                             // registration of a type is fatal
//          .setup([](Application& app) -> std::optional<std::string> { ... })  // after the windows exist;
//                                                             // an error text stops the program
//          .onWindowEvent([](Window& w, WindowEvent& e) { ... })  // every event of every window;
//                                                             // e.preventDefault() keeps a close from closing
//          .invokeHandler(handler)                            // the program's own commands (app origin only)
//          .onQuit([](Application& app) { ... });             // the event loop has ended; app still exists
//   builder.run(std::move(context), argc, argv);
//
// From a plugin or the setup routine:
//   app.registerCommand("plugin:window|show", body)   // framework and plugin commands, by exact name;
//                                                      // every call passes the permission check first
//   app.setPermissionCheck(check)                      // (command, window label, origin) -> allowed;
//                                                      // without one every such command is refused
//   app.emitAll("deep-link", payload)                  // to every page that listens (any thread)
//   app.window("main"), app.createWindow(config)       // windows by label
//   app.state<T>()                                     // managed state by type
//   app.exit(code)                                     // ends the event loop
//   app.setExternalLinkHandler(handler)                // where links that a page opens in a new window go
//
// Pages stay at the app origin: a main-frame navigation elsewhere is refused (allowsNavigation), and
// a page's request for a new window opens no window; its address goes to the external-link handler.
//
// Window operations (Window::show, hide, ...) may be called from any thread: on the main thread
// they run at once, from another thread they are queued; queries block until the main thread answers.
//
// Each window's page has its bridge (bridge.h), which reaches the application only as its host
// (BridgeHost: the calls, a document's start, the page's coming and going).
//
// The page side: every page at app://localhost gets window.__ZORVANT_SHELL__ before its own scripts:
//   invoke(command, args) -> Promise (rejected with the error text)
//   listen(event, handler) -> Promise<unlisten>   handler({event, payload}); goes through the command
//                                                 "plugin:event|listen" (and "plugin:event|unlisten")

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/core/app_context.h"
#include "framework/core/command_router.h"
#include "framework/core/event_registry.h"
#include "framework/core/fatal.h"
#include "framework/core/window_background.h"
#include "framework/qt/bridge_host.h"
#include "framework/qt/main_thread.h"
#include "framework/qt/page_origin.h"

class QApplication;
class QWebEngineProfile;

namespace zorvant::framework {

class Application;
class Bridge;

struct WindowEvent {
  enum class Kind { CloseRequested, Focused, Unfocused, Resized, Moved, Minimized, Destroyed };
  Kind kind;
  /** For CloseRequested: keep the window open (the handler hides it instead, for example). */
  void preventDefault() { prevented = true; }
  bool prevented = false;
};

class Window : public QObject {
  Q_OBJECT
 public:
  Window(Application& app, const WindowConfig& config, QWebEngineProfile* profile);
  ~Window() override;

  const std::string& label() const { return label_; }
  QWebEngineView* view() const { return view_; }
  Application& app() const { return app_; }
  /** The app page the window was made with. */
  const QUrl& pageUrl() const { return pageUrl_; }

  /** The colour the window and its web view show where the page has not painted (yet). */
  void setBackground(Rgb colour);
  void show();
  void hide();
  void unminimize();
  void setFocus();
  void close();
  bool isVisible() const;
  bool isMinimized() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void deliver(WindowEvent::Kind kind, QEvent* qtEvent = nullptr);

  Application& app_;
  std::string label_;
  QUrl pageUrl_;
  QPointer<QWebEngineView> view_;
  QPointer<Bridge> bridge_;
};

using SetupHook = std::function<std::optional<std::string>(Application&)>;
/** When the event loop has ended, before the application object and its windows go away. */
using QuitHook = std::function<void(Application&)>;
using WindowEventHook = std::function<void(Window&, WindowEvent&)>;
/** The program's command handler; returns whether it knew the command. */
using AppInvokeHandler = std::function<bool(Application&, const InvokeRequest&, const ResponderPtr&)>;

struct Plugin {
  std::string name;
  std::function<void(Application&)> init;
};

using ManagedStates = std::map<std::type_index, std::shared_ptr<void>>;

class ApplicationBuilder {
 public:
  ApplicationBuilder& plugin(Plugin plugin);
  template <class T>
  ApplicationBuilder& manage(std::shared_ptr<T> state) {
    manageErased(typeid(T), std::move(state));
    return *this;
  }
  ApplicationBuilder& setup(SetupHook hook);
  ApplicationBuilder& onWindowEvent(WindowEventHook hook);
  ApplicationBuilder& invokeHandler(AppInvokeHandler handler);
  ApplicationBuilder& onQuit(QuitHook hook);

  const std::vector<Plugin>& plugins() const { return plugins_; }
  bool manages(const std::type_info& type) const { return states_.count(type) != 0; }

  /**
   * Builds the application from the builder and the context and runs its event loop. Returns the
   * exit code of the event loop, or an error text when the application could not be run.
   */
  struct RunResult {
    int exitCode = 0;
    std::optional<std::string> error;
  };
  RunResult run(AppContext context, int& argc, char** argv);

 private:
  void manageErased(const std::type_info& type, std::shared_ptr<void> state);

  std::vector<Plugin> plugins_;
  ManagedStates states_;
  SetupHook setup_;
  WindowEventHook windowEvent_;
  AppInvokeHandler invoke_;
  QuitHook quit_;
};

class Application : public QObject, public BridgeHost {
  Q_OBJECT
 public:
  Application(AppContext context, ManagedStates states, WindowEventHook windowEvent, QWebEngineProfile* profile);
  ~Application() override;

  const AppContext& context() const { return context_; }
  QWebEngineProfile* profile() const { return profile_; }
  CommandRouter& router() { return router_; }

  template <class T>
  std::shared_ptr<T> state() const {
    const auto it = states_.find(typeid(T));
    return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  void registerCommand(std::string name, CommandBody body) {
    router_.registerCommand(std::move(name), std::move(body));
  }
  void setPermissionCheck(PermissionCheck check) { router_.setPermissionCheck(std::move(check)); }

  /** Sends an event to every page that listens to it. Safe from any thread. */
  void emitAll(const std::string& event, const ReplyJson& payload);

  Window* window(const std::string& label) const;
  std::vector<Window*> windows() const;
  /** Creates a window with its web view and bridge; an existing label is an error (nullptr). */
  Window* createWindow(const WindowConfig& config);
  /**
   * The colour a configured window starts on: the one its page last set (kept in the data folder),
   * else the configured one.
   */
  std::optional<Rgb> startBackground(const WindowConfig& config) const;
  /** Keeps the colour that the page of window `label` set, for the window's next start. */
  void rememberBackground(const std::string& label, Rgb colour);
  void exit(int code);

  /** Receives the address of every link or window.open() of a page that asks for a new window. */
  void setExternalLinkHandler(std::function<void(const std::string& url)> handler) {
    externalLinks_ = std::move(handler);
  }
  void openExternalLink(const std::string& url) {
    if (externalLinks_) externalLinks_(url);
  }

  EventRegistry& events() { return events_; }

  // Used by windows.
  void deliverWindowEvent(Window& window, WindowEvent& event);
  void windowDestroyed(Window* window);

 private:
  // What the pages' bridges reach, and only through their host interface.
  void dispatch(const InvokeRequest& request, const ResponderPtr& responder) override;
  void documentStarted(PageId page) override;
  void pageAdded(PageId id, Page& page) override;
  void pageRemoved(PageId id) override;

  AppContext context_;
  ManagedStates states_;
  WindowEventHook windowEvent_;
  QWebEngineProfile* profile_;
  CommandRouter router_;
  EventRegistry events_;
  std::map<std::string, Window*> windows_;
  std::map<PageId, Page*> pages_;
  std::function<void(const std::string&)> externalLinks_;
};

/**
 * Whether a window's page may go to `url`: frames inside the page may; the main frame only within
 * the app origin, unless the load is typed, which only the program itself and a DevTools client do.
 */
bool allowsNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);

}  // namespace zorvant::framework
