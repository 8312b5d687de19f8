/*
 * Holds the tray menu as one static table and turns a chosen item's id into a call on the window
 * controller or the exit callback; an id must match exactly, and others do nothing.
 */
#include "shell/tray.h"

#include <map>

namespace zorvant::shell {

const std::vector<framework::TrayMenuEntry>& trayMenu() {
  static const std::vector<framework::TrayMenuEntry> menu{
      {"show", "Показать Зорвант"},
      {"", ""},
      {"status_online", "Статус: онлайн"},
      {"status_idle", "Статус: отошел"},
      {"status_dnd", "Статус: не беспокоить"},
      {"status_offline", "Статус: невидимый"},
      {"", ""},
      {"quit", "Выход"},
  };
  return menu;
}

void TrayController::menuChosen(const std::string& id) {
  static const std::map<std::string, std::string> statuses{
      {"status_online", "online"}, {"status_idle", "idle"}, {"status_dnd", "dnd"}, {"status_offline", "offline"}};
  if (id == "show") {
    window_.focus();
  } else if (const auto it = statuses.find(id); it != statuses.end()) {
    // The id status_dnd goes out as dnd. presence() also brings the window forward, so no focus()
    // is needed here.
    window_.presence(it->second);
  } else if (id == "quit") {
    // No event first: the page is not told before the process ends.
    exit_(0);
  }
}

void TrayController::activated(framework::TrayActivation activation) {
  if (activation == framework::TrayActivation::LeftClick) window_.focus();
}

}  // namespace zorvant::shell
