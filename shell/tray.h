#pragma once
// The tray's menu and what its items and the icon's clicks do.

#include <functional>
#include <string>
#include <vector>

#include "framework/qt/tray.h"
#include "shell/window.h"

namespace zorvant::shell {

inline constexpr char kTrayTooltip[] = "Зорвант";

/** show, separator, the four statuses, separator, quit. */
const std::vector<framework::TrayMenuEntry>& trayMenu();

class TrayController {
 public:
  TrayController(MainWindowController& window, std::function<void(int code)> exit)
      : window_(window), exit_(std::move(exit)) {}

  void menuChosen(const std::string& id);
  void activated(framework::TrayActivation activation);

 private:
  MainWindowController& window_;
  std::function<void(int)> exit_;
};

}  // namespace zorvant::shell
