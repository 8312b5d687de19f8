// The single-instance plugin: becomes the running instance or hands this start over and ends.
#include <QDir>

#include <unistd.h>
#include <cstdio>

#include "shell/plugins/plugins.h"

namespace zorvant::shell {

framework::Plugin singleInstancePlugin(SharedShellState state, SecondInstanceCallback callback) {
  return {"single-instance", [state, callback](framework::Application& app) {
            installCore(app, state);
            auto* instance =
                new framework::SingleInstance(QString::fromStdString(app.context().config.identifier), {}, &app);
            instance->setHandler([&app, callback](const framework::SecondStart& start) {
              if (callback) callback(app, start.args, start.cwd);
            });
            const auto role = instance->start({processArguments(), QDir::currentPath().toStdString()});
            if (role == framework::SingleInstance::Role::Forwarded) {
              // Handed over before any window or tray icon exists: end here, quietly and with 0.
              std::fflush(nullptr);
              ::_exit(0);
            }
            state->instance = instance;
          }};
}

}  // namespace zorvant::shell
