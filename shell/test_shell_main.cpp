// The shell of the end-to-end tests: the product plus switches that a second start passes to
// drive what a person would do with the tray or the window. Built only for the tests
// (zorvant-test-shell); the product binary has no such switches.
#include <QApplication>
#include <QWebEngineView>

#include "shell/run.h"

namespace {

bool runTestSwitch(zorvant::shell::ShellState& state, const std::vector<std::string>& args) {
  const std::string trayPrefix = "--test-tray-menu=";
  for (const auto& arg : args) {
    if (arg.rfind(trayPrefix, 0) == 0) {
      if (state.tray) state.tray->menuChosen(arg.substr(trayPrefix.size()));
      return true;
    }
    if (arg == "--test-close-main") {
      if (state.ops && state.ops->exists())
        QMetaObject::invokeMethod(qApp, [] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<QWebEngineView*>(w); view && view->isVisible()) view->close();
        });
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) { return zorvant::shell::run(argc, argv, &runTestSwitch); }
