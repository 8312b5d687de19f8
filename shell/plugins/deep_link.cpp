// The deep-link plugin: the configured schemes, the link of the own command line, get_current.
#include "shell/plugins/plugins.h"

namespace zorvant::shell {

namespace {

std::vector<std::string> configuredSchemes(const nlohmann::json& plugins) {
  std::vector<std::string> schemes{"zorvant"};
  if (plugins.is_object() && plugins.contains("deep-link")) {
    const auto& configured = plugins["deep-link"];
    if (configured.contains("desktop") && configured["desktop"].contains("schemes") &&
        configured["desktop"]["schemes"].is_array()) {
      schemes.clear();
      for (const auto& s : configured["desktop"]["schemes"])
        if (s.is_string()) schemes.push_back(s.get<std::string>());
    }
  }
  return schemes;
}

}  // namespace

framework::Plugin deepLinkPlugin(SharedShellState state) {
  return {"deep-link", [state](framework::Application& app) {
            installCore(app, state);
            state->deepLinks =
                std::make_unique<framework::DeepLinkState>(configuredSchemes(app.context().config.plugins));
            // At a first start the link of the own command line becomes current; no page listens yet.
            state->deepLinks->handleCommandLine(processArguments());
            app.registerCommand("plugin:deep-link|get_current",
                                [state](const framework::InvokeRequest&, const framework::ResponderPtr& r) {
                                  const auto current = state->deepLinks ? state->deepLinks->current() : std::nullopt;
                                  if (current) r->resolve(nlohmann::ordered_json::array({*current}));
                                  else r->resolve(nullptr);
                                });
          }};
}

}  // namespace zorvant::shell
