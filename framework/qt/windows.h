#pragma once
// Framework commands on windows, new windows with a web view, and the application's identity.
// Window commands act on the calling page's own window: a page never names another one.

#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "framework/core/app_context.h"

namespace zorvant::framework {

class Application;
class Window;

/** A page address for a new window: relative to the app origin, or absolute on it; anything else is refused. */
std::optional<QUrl> appPageUrl(const std::string& url);

/** Reads `create_webview_window`'s options into a window; the text says what is wrong otherwise. */
std::variant<WindowConfig, std::string> webviewWindowConfig(const nlohmann::json& args);

/** plugin:window|show, close, set_focus, center, set_always_on_top, set_fullscreen, is_visible. */
void registerWindowCommands(Application& app);

/** plugin:webview|create_webview_window; `created` runs for every new window, before its page loads much. */
void registerWebviewCommands(Application& app, std::function<void(Window&)> created);

/**
 * plugin:webview|set_webview_background_color: the colour ("#rrggbb") that the calling page's window
 * shows where the page has not painted; kept for the window's next start.
 */
void registerBackgroundCommand(Application& app);

/** plugin:app|version, name, identifier. */
void registerAppCommands(Application& app);

}  // namespace zorvant::framework
