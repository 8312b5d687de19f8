#pragma once
// What the plugins, the setup routine and the handlers of one application share. One value per
// application, created by the assembly and passed to each of them; emptied when the application goes.

#include <memory>

#include "framework/core/deep_link.h"
#include "framework/qt/notifier.h"
#include "framework/qt/single_instance.h"
#include "framework/qt/tray.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace zorvant::shell {

struct ShellState {
  bool coreInstalled = false;
  std::unique_ptr<MainWindowOps> ops;
  std::unique_ptr<MainWindowController> main;
  std::unique_ptr<TrayController> tray;
  std::unique_ptr<framework::TrayIcon> trayIcon;
  bool trayHost = false;
  std::unique_ptr<framework::Notifier> notifier;
  std::unique_ptr<framework::DeepLinkState> deepLinks;
  framework::SingleInstance* instance = nullptr;  // owned by the application object
};

}  // namespace zorvant::shell
