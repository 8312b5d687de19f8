/*
 * Registers the commands a page can call on its own window, on new windows and for the
 * application's identity. A command checks its arguments first, then finds the window through
 * `callerWindow` by the label in the request, acts, and answers through the responder. Creating a
 * window runs in a fixed order: `webviewWindowConfig` turns JSON into a checked `WindowConfig`,
 * with `appPageUrl` limiting the page address, then the window is built hidden, adjusted, and
 * shown after its page has loaded. The handlers keep a reference to `Application`, so it must
 * outlive them.
 */
#include "framework/qt/windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

#include "framework/qt/application.h"
#include "framework/qt/asset_scheme.h"

namespace zorvant::framework {

namespace {

// Upper bound, in either direction, for a size asked for by a page.
constexpr int kMaxWindowSide = 16384;

// Accepts 1 to 128 ASCII characters. "whatsnew" passes, while "a b" fails on the blank and a
// Cyrillic label on its first byte.
bool isValidLabel(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  for (const char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The calling page's own window, or a rejection.
Window* callerWindow(Application& app, const InvokeRequest& request, const ResponderPtr& responder) {
  // The label comes from the request and not from the page's arguments, which is what ties a page
  // to its own window.
  Window* window = app.window(request.windowLabel);
  if (!window || !window->view()) responder->reject("window not found: " + request.windowLabel);
  return window;
}

// Centres the outer frame, title bar included, in the area left free by panels. With a free area
// of 1920x1040 at the origin and an 800x600 frame, the centre is (959, 519) and the top left
// corner lands at (560, 220). Without a screen the window stays where it is.
void centerOnScreen(QWidget* view) {
  QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = view->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  view->move(frame.topLeft());
}

// A missing key and a value of another type give the same empty result, so 1 or "true" does not
// count as a flag and the caller can reject both with one message.
std::optional<bool> flagArg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

std::optional<QUrl> appPageUrl(const std::string& url) {
  const QString base = QString::fromUtf8(kAppOrigin) + QLatin1Char('/');
  const QUrl given(QString::fromStdString(url), QUrl::StrictMode);
  // Strict parsing refuses a malformed address instead of repairing it; an empty one is not valid
  // either.
  if (!given.isValid()) return std::nullopt;
  const QUrl target = given.isRelative() ? QUrl(base).resolved(given) : given;
  // The check runs on the resolved address, because a relative one can still change the host:
  // "//host/x" has no scheme, takes the app's, and ends up on another origin.
  if (!isAppOrigin(originOf(target))) return std::nullopt;
  return target;
}

// Stops at the first bad option and returns its message. Options that are absent keep their
// defaults, but the label is required.
std::variant<WindowConfig, std::string> webviewWindowConfig(const nlohmann::json& args) {
  const nlohmann::json* options = &args;
  // The options may be wrapped in "options" or be the arguments themselves. A wrapped null is not
  // an object and is refused just below.
  if (args.is_object() && args.contains("options")) options = &args["options"];
  if (!options->is_object()) return std::string("create_webview_window needs an options object");
  WindowConfig config;
  config.visible = true;
  config.width = 800;
  config.height = 600;
  const auto label = options->find("label");
  // The type is tested before `get_ref`, which throws on a value that is not a string.
  if (label == options->end() || !label->is_string() || !isValidLabel(label->get_ref<const std::string&>()))
    return std::string("invalid window label: letters, digits, -, /, : and _ only");
  config.label = label->get<std::string>();
  std::string url = "index.html";
  if (const auto it = options->find("url"); it != options->end()) {
    if (!it->is_string()) return std::string("invalid url for window " + config.label);
    url = it->get<std::string>();
  }
  const auto page = appPageUrl(url);
  if (!page) return std::string("window " + config.label + " may only show the app's own pages");
  // The encoded form keeps escapes such as %26 in a query, so a value holding "&" is not split in
  // two.
  config.url = page->toString(QUrl::FullyEncoded).toStdString();
  if (const auto it = options->find("title"); it != options->end()) {
    if (!it->is_string()) return std::string("invalid title for window " + config.label);
    config.title = it->get<std::string>();
  }
  for (auto [key, target] : {std::pair{"width", &config.width}, std::pair{"height", &config.height}}) {
    const auto it = options->find(key);
    if (it == options->end()) continue;
    // The range is tested on the double, before the cast, so a huge number never reaches the
    // conversion to int. Fractions are cut: 520.9 becomes 520.
    if (!it->is_number() || it->get<double>() < 1 || it->get<double>() > kMaxWindowSide)
      return std::string("invalid ") + key + " for window " + config.label;
    *target = static_cast<int>(it->get<double>());
  }
  if (const auto it = options->find("backgroundColor"); it != options->end()) {
    // The colour is parsed only to check it; the config keeps the text as given.
    if (!it->is_string() || !parseHexColor(it->get_ref<const std::string&>()))
      return std::string("invalid backgroundColor for window " + config.label + ": expected #rrggbb");
    config.backgroundColor = it->get<std::string>();
  }
  // Only a JSON boolean is taken. An absent key leaves the default that `WindowConfig` came with.
  for (auto [key, target] : {std::pair{"resizable", &config.resizable}, std::pair{"center", &config.center},
                             std::pair{"alwaysOnTop", &config.alwaysOnTop}}) {
    const auto it = options->find(key);
    if (it == options->end()) continue;
    if (!it->is_boolean()) return std::string("invalid ") + key + " for window " + config.label;
    *target = it->get<bool>();
  }
  return config;
}

void registerWindowCommands(Application& app) {
  // Wraps commands that need no arguments and answer null. `body` is copied into the handler
  // because `simple` is gone once registration ends.
  auto simple = [&app](const char* name, std::function<void(Window&, const InvokeRequest&)> body) {
    app.registerCommand(name, [&app, body](const InvokeRequest& request, const ResponderPtr& responder) {
      if (Window* window = callerWindow(app, request, responder)) {
        body(*window, request);
        responder->resolve(nullptr);
      }
    });
  };
  simple("plugin:window|show", [](Window& w, const InvokeRequest&) { w.show(); });
  simple("plugin:window|close", [](Window& w, const InvokeRequest&) { w.close(); });
  simple("plugin:window|set_focus", [](Window& w, const InvokeRequest&) { w.setFocus(); });
  simple("plugin:window|center", [](Window& w, const InvokeRequest&) { centerOnScreen(w.view()); });
  app.registerCommand("plugin:window|set_always_on_top", [&app](const InvokeRequest& request, const ResponderPtr& r) {
    const auto onTop = flagArg(request.args, "value");
    // Bad arguments are rejected before the window is looked up, so a request gets one answer and
    // changes nothing.
    if (!onTop) return void(r->reject("invalid args `value` for command `set_always_on_top`: expected a boolean"));
    if (Window* window = callerWindow(app, request, r)) {
      QWidget* view = window->view();
      // Remembered so that a hidden window stays hidden after the flag changes.
      const bool wasVisible = view->isVisible();
      view->setWindowFlag(Qt::WindowStaysOnTopHint, *onTop);
      if (wasVisible) view->show();  // changing a flag hides a shown widget
      r->resolve(nullptr);
    }
  });
  app.registerCommand("plugin:window|set_fullscreen", [&app](const InvokeRequest& request, const ResponderPtr& r) {
    const auto full = flagArg(request.args, "value");
    if (!full) return void(r->reject("invalid args `value` for command `set_fullscreen`: expected a boolean"));
    if (Window* window = callerWindow(app, request, r)) {
      // Either call also makes the widget visible.
      if (*full) window->view()->showFullScreen();
      else window->view()->showNormal();
      r->resolve(nullptr);
    }
  });
  app.registerCommand("plugin:window|is_visible", [&app](const InvokeRequest& request, const ResponderPtr& r) {
    if (Window* window = callerWindow(app, request, r)) r->resolve(window->isVisible());
  });
}

// `created` may be empty; it is copied into the handler and called once per window made.
void registerWebviewCommands(Application& app, std::function<void(Window&)> created) {
  app.registerCommand("plugin:webview|create_webview_window",
                      [&app, created](const InvokeRequest& request, const ResponderPtr& responder) {
                        auto parsed = webviewWindowConfig(request.args);
                        if (auto* error = std::get_if<std::string>(&parsed)) return void(responder->reject(*error));
                        WindowConfig config = std::get<WindowConfig>(std::move(parsed));
                        // Labels are how windows are found, so a second window under the same one
                        // is refused before anything is built.
                        if (app.window(config.label))
                          return void(responder->reject("a window with the label " + config.label + " already exists"));
                        // The wish to show is kept aside and the window is created hidden, so the
                        // changes below happen out of sight.
                        const bool show = config.visible;
                        config.visible = false;
                        Window* window = app.createWindow(config);
                        if (!window || !window->view())
                          return void(responder->reject("cannot create the window " + config.label));
                        QWidget* view = window->view();
                        // A fixed size pins minimum and maximum together, which is what stops
                        // resizing.
                        if (!config.resizable) view->setFixedSize(config.width, config.height);
                        // Done while the window is still hidden, so it needs no second `show()` as
                        // in `set_always_on_top`.
                        view->setWindowFlag(Qt::WindowStaysOnTopHint, config.alwaysOnTop);
                        if (created) created(*window);
                        // Comes after the size and flags are set, since centring depends on the
                        // frame's geometry.
                        if (config.center) centerOnScreen(view);
                        // Shown once its page has loaded (its scripts have run and set its theme), so
                        // that the window's first frame is its background colour or the page itself,
                        // never the page's own default before its theme.
                        if (show) {
                          auto* page = window->view()->page();
                          // The handler has to drop its own connection, which is known only after
                          // `connect` returns. The shared pointer lets the lambda hold the slot
                          // first and read it later.
                          auto shown = std::make_shared<QMetaObject::Connection>();
                          *shown = QObject::connect(page, &QWebEnginePage::loadFinished, window, [window, shown] {
                            // One-shot: a later reload must not bring back a window that was
                            // hidden meanwhile. The signal's success flag is not looked at, so a
                            // failed load shows the window too.
                            QObject::disconnect(*shown);
                            window->show();
                          });
                        }
                        // Answers once the window exists, without waiting for the page to load.
                        responder->resolve(nullptr);
                      });
}

void registerBackgroundCommand(Application& app) {
  app.registerCommand("plugin:webview|set_webview_background_color", [&app](const InvokeRequest& request,
                                                                            const ResponderPtr& r) {
    // For arguments that are not an object, `it` equals `end()`, which leads to the same rejection
    // as a missing colour.
    const auto it = request.args.is_object() ? request.args.find("color") : request.args.end();
    const auto colour =
        it != request.args.end() && it->is_string() ? parseHexColor(it->get_ref<const std::string&>()) : std::nullopt;
    if (!colour)
      return void(r->reject("invalid args `color` for command `set_webview_background_color`: expected #rrggbb"));
    if (Window* window = callerWindow(app, request, r)) {
      // Applied to the live window first, then stored under its label.
      window->setBackground(*colour);
      app.rememberBackground(window->label(), *colour);
      r->resolve(nullptr);
    }
  });
}

// Each value is copied into its handler at registration, so later changes to the config would not
// show in the answers.
void registerAppCommands(Application& app) {
  const AppConfig& config = app.context().config;
  app.registerCommand("plugin:app|version",
                      [version = config.version](const InvokeRequest&, const ResponderPtr& r) { r->resolve(version); });
  app.registerCommand("plugin:app|name",
                      [name = config.productName](const InvokeRequest&, const ResponderPtr& r) { r->resolve(name); });
  app.registerCommand("plugin:app|identifier",
                      [id = config.identifier](const InvokeRequest&, const ResponderPtr& r) { r->resolve(id); });
}

}  // namespace zorvant::framework
