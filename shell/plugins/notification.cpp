// The notification plugin: desktop notifications over D-Bus; the permission is always granted.
#include "shell/plugins/plugins.h"

namespace zorvant::shell {

namespace {

using framework::InvokeRequest;
using framework::ResponderPtr;

// A missing key, a value that is not a string and a non-object all give an empty text, so a
// notification without a body is still passed on.
std::string textArg(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

framework::Plugin notificationPlugin(SharedShellState state) {
  return {
      "notification", [state](framework::Application& app) {
        installCore(app, state);
        // Kept in the shared state, so it goes when installCore's handler empties that state with
        // the application.
        state->notifier =
            std::make_unique<framework::DBusNotifier>(QString::fromStdString(app.context().config.productName),
                                                      QString::fromStdString(app.context().config.identifier));
        // The pages get two answer shapes: a boolean from is_permission_granted, the word
        // "granted" from the other two commands.
        const auto granted = [](const InvokeRequest&, const ResponderPtr& r) { r->resolve(true); };
        const auto permission = [](const InvokeRequest&, const ResponderPtr& r) { r->resolve("granted"); };
        app.registerCommand("plugin:notification|is_permission_granted", granted);
        app.registerCommand("plugin:notification|request_permission", permission);
        app.registerCommand("plugin:notification|permission_state", permission);
        app.registerCommand("plugin:notification|notify", [state](const InvokeRequest& request, const ResponderPtr& r) {
          // Both {"options": {"title": "a"}} and {"title": "a"} are accepted. The contains check
          // must come first, because operator[] on a const JSON object requires the key to exist.
          const nlohmann::json& options =
              request.args.is_object() && request.args.contains("options") ? request.args["options"] : request.args;
          // Only the title is required, and an empty string passes as one.
          if (!options.is_object() || !options.contains("title") || !options["title"].is_string())
            return void(r->reject("invalid args `options` for command `notify`: a title text is required"));
          // The notifier is null once the state has been emptied; the command then still resolves,
          // without showing anything.
          if (state->notifier) state->notifier->notify(textArg(options, "title"), textArg(options, "body"));
          r->resolve(nullptr);
        });
      }};
}

}  // namespace zorvant::shell
