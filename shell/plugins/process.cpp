// The process plugin: exit with a code, and restart as a new process that becomes the instance.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <climits>

#include "shell/plugins/plugins.h"

namespace zorvant::shell {

using framework::InvokeRequest;
using framework::ResponderPtr;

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
        app.registerCommand("plugin:process|restart", [&app, state](const InvokeRequest&, const ResponderPtr& r) {
          // The new process must find the name free, or it would hand itself to this one and end.
          if (state->instance) state->instance->release();
          QStringList args = QCoreApplication::arguments();
          const QString program = QCoreApplication::applicationFilePath();
          if (!args.isEmpty()) args.removeFirst();
          if (!QProcess::startDetached(program, args, QDir::currentPath())) {
            if (state->instance) state->instance->start({processArguments(), QDir::currentPath().toStdString()});
            return void(r->reject("cannot restart " + program.toStdString()));
          }
          r->resolve(nullptr);
          app.exit(0);
        });
      }};
}

}  // namespace zorvant::shell
