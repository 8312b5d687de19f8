// The process plugin: exit with a code, and restart: the program starts again once this process has
// ended, and becomes the instance.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <climits>
#include <cstdio>
#include <optional>

#include "shell/plugins/plugins.h"

namespace zorvant::shell {

using framework::InvokeRequest;
using framework::ResponderPtr;

namespace {

struct PendingRestart {
  QString program;
  QStringList args;
  QString cwd;
};

// Outside the shell state: it outlives the application object.
std::optional<PendingRestart>& pendingRestart() {
  static std::optional<PendingRestart> pending;
  return pending;
}

}  // namespace

bool startPendingRestart() {
  auto& pending = pendingRestart();
  if (!pending) return false;
  const PendingRestart restart = *pending;
  pending.reset();
  if (QProcess::startDetached(restart.program, restart.args, restart.cwd)) return true;
  std::fprintf(stderr, "cannot restart %s\n", restart.program.toLocal8Bit().constData());
  return false;
}

framework::Plugin processPlugin(SharedShellState state) {
  return {
      "process", [state](framework::Application& app) {
        installCore(app, state);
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
        // Taken at start: an installed update replaces the program's file under the same path.
        const QString program = QCoreApplication::applicationFilePath();
        app.registerCommand(
            "plugin:process|restart", [&app, state, program](const InvokeRequest&, const ResponderPtr& r) {
              if (!QFileInfo(program).isExecutable()) return void(r->reject("cannot restart " + program.toStdString()));
              // The new process must find the name free, or it would hand itself to this one and end.
              if (state->instance) state->instance->release();
              QStringList args = QCoreApplication::arguments();
              if (!args.isEmpty()) args.removeFirst();
              const QString cwd = QDir(QDir::currentPath()).exists() ? QDir::currentPath() : QDir::homePath();
              // It starts once this process has ended, when the web engine has let go of what it held.
              pendingRestart() = PendingRestart{program, args, cwd};
              r->resolve(nullptr);
              app.exit(0);
            });
      }};
}

}  // namespace zorvant::shell
