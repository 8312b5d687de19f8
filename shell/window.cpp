/*
 * Turns close requests, tray choices and second starts into window operations and page events,
 * with closedByUser_ set on a close so that a later delayedShow() does not undo it.
 */
#include "shell/window.h"

namespace zorvant::shell {

MainWindowController::MainWindowController(MainWindowOps& window, EmitFn emit, std::function<bool()> trayHostAvailable)
    : window_(window), emit_(std::move(emit)), trayHostAvailable_(std::move(trayHostAvailable)) {}

void MainWindowController::closeRequested() {
  closedByUser_ = true;
  emit_(kWindowClosingEvent, nullptr);
  // An empty callback counts as no tray host, so the window is minimised.
  if (trayHostAvailable_ && trayHostAvailable_()) window_.hide();
  else window_.minimize();
}

void MainWindowController::delayedShow() {
  if (closedByUser_ || !window_.exists() || window_.isVisible()) return;
  window_.show();
}

void MainWindowController::focus() {
  if (!window_.exists()) return;
  window_.show();
  window_.unminimize();
  window_.setFocus();
}

void MainWindowController::presence(const std::string& status) {
  emit_(kPresenceStatusEvent, status);
  focus();
}

void MainWindowController::secondStart(const std::vector<std::string>& args, framework::DeepLinkState* deepLinks) {
  // The two link lookups are independent: one command line can give both events, either one or
  // none, with focus() in between.
  if (deepLinks) {
    if (const auto url = deepLinks->handleCommandLine(args))
      emit_(kDeepLinkNewUrlEvent, nlohmann::ordered_json::array({*url}));
  }
  focus();
  if (const auto link = framework::firstDeepLinkArgument(args)) emit_(kDeepLinkEvent, *link);
}

}  // namespace zorvant::shell
