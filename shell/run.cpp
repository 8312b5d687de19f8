#include "shell/run.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "assets/asset_table.h"
#include "context/app_config.h"
#include "framework/core/brotli_stream.h"
#include "framework/qt/asset_scheme.h"

namespace zorvant::shell {

int run(int argc, char** argv) {
  framework::registerAppScheme();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(context::kIdentifier));
  QApplication::setApplicationVersion(QString::fromUtf8(context::kVersion));
  QApplication::setQuitOnLastWindowClosed(false);

  const QString dataDir = context::dataDirectory();
  QDir().mkpath(dataDir);
  auto* profile = new QWebEngineProfile(QString::fromUtf8(context::kIdentifier), &app);
  profile->setPersistentStoragePath(dataDir + QStringLiteral("/profile"));
  profile->setCachePath(dataDir + QStringLiteral("/cache"));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  auto* handler = new framework::AssetSchemeHandler(
      [](std::string_view key) { return assets::findAsset(key); }, &framework::brotliDecompress, profile);
  profile->installUrlSchemeHandler(framework::kAppScheme, handler);

  QWebEngineView view;
  auto* page = new QWebEnginePage(profile, &view);
  view.setPage(page);
  view.setWindowTitle(QString::fromUtf8(context::kWindowTitle));
  view.resize(context::kWindowWidth, context::kWindowHeight);
  view.setMinimumSize(context::kWindowMinWidth, context::kWindowMinHeight);
  QObject::connect(page, &QWebEnginePage::windowCloseRequested, &app, &QApplication::quit);
  view.load(QUrl(QStringLiteral("app://localhost/index.html")));
  view.show();
  const int code = app.exec();
  delete page;
  return code;
}

}  // namespace zorvant::shell
