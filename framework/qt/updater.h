#pragma once
// The updater plugin over Qt: the manifest and the package are fetched with QNetworkAccessManager
// (https, or plain http from a loopback host only), and the platform-neutral core decides, verifies
// and installs. The update found by the latest check is the one handle kept, as a resource id.
//
//   plugin:updater|check                 -> null | {rid, currentVersion, version, date, body, rawJson}
//   plugin:updater|download {rid}        -> null; the package's bytes stay with the handle
//   plugin:updater|install {rid}         -> null once the install folder holds the new version
//   plugin:updater|download_and_install {rid}
//   plugin:resources|close {rid}         -> null; drops the handle

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "framework/core/update/package.h"

class QNetworkAccessManager;

namespace zorvant::framework {

class Application;

struct UpdaterSettings {
  std::string endpoint;   // the manifest's address
  std::string publicKey;  // the minisign public key packages must verify with
  std::string currentVersion;
  update::InstallTarget target;
};

/** The answer of one fetch: the body, or the reason in Russian. */
using FetchResult = std::variant<QByteArray, std::string>;

/**
 * GETs `url` with no cache, following redirects only to addresses the update rule allows, and gives
 * up past `limit` bytes, after 30 s without data, on a status outside 2xx or on a short body.
 */
void fetchUpdateResource(QNetworkAccessManager& network, const QUrl& url, std::int64_t limit,
                         std::function<void(FetchResult)> done);

void registerUpdaterCommands(Application& app, UpdaterSettings settings);

}  // namespace zorvant::framework
