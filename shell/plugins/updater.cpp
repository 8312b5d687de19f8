// The updater plugin: checks, downloads and installs signed updates of the install folder.
#include <QCoreApplication>
#include <QFileInfo>

#include "framework/qt/updater.h"
#include "shell/plugins/plugins.h"

namespace zorvant::shell {

framework::Plugin updaterPlugin(SharedShellState state) {
  return {"updater", [state](framework::Application& app) {
            installCore(app, state);
            const auto& config = app.context().config;
            const nlohmann::json updater = config.plugins.is_object() && config.plugins.contains("updater")
                                               ? config.plugins["updater"]
                                               : nlohmann::json();
            framework::UpdaterSettings settings;
            if (updater.contains("endpoints") && updater["endpoints"].is_array() && !updater["endpoints"].empty() &&
                updater["endpoints"][0].is_string())
              settings.endpoint = updater["endpoints"][0].get<std::string>();
            if (updater.contains("pubkey") && updater["pubkey"].is_string())
              settings.publicKey = updater["pubkey"].get<std::string>();
            settings.currentVersion = config.version;
            // The folder of the running program is the install; the package must hold the program again.
            settings.target = {QCoreApplication::applicationDirPath().toStdString(),
                               QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()};
            framework::registerUpdaterCommands(app, std::move(settings));
          }};
}

}  // namespace zorvant::shell
