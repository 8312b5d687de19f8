// The shell plugin (child processes): the helper is started by the native side, so no page of the
// program runs programs and the plugin registers no command of its own.
#include "shell/plugins/plugins.h"

namespace zorvant::shell {

framework::Plugin shellPlugin(SharedShellState state) {
  return {"shell", [state](framework::Application& app) { installCore(app, state); }};
}

}  // namespace zorvant::shell
