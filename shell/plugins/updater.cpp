// The updater plugin: its commands answer that updates are not implemented yet.
#include "shell/plugins/plugins.h"

namespace zorvant::shell {

framework::Plugin updaterPlugin(SharedShellState state) {
  return {"updater", [state](framework::Application& app) {
            installCore(app, state);
            for (const char* name : {"plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
                                     "plugin:updater|download_and_install"})
              app.registerCommand(name, [](const framework::InvokeRequest& request, const framework::ResponderPtr& r) {
                r->reject(request.command + ": not implemented");
              });
          }};
}

}  // namespace zorvant::shell
