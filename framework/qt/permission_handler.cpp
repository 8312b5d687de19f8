#include "framework/qt/permission_handler.h"

#include <QWebEngineSettings>

namespace zorvant::framework {

namespace {

bool isAppOrigin(const QUrl& origin) {
  // Compared as an origin: scheme, host and port; a path or query in the request does not matter.
  return origin.isValid() && origin.scheme() == QLatin1String("app") && origin.host() == QLatin1String("localhost") &&
         origin.port() == -1 && origin.userInfo().isEmpty();
}

}  // namespace

bool grantsFeature(PermissionPolicy policy, QWebEnginePage::Feature feature, const QUrl& securityOrigin) {
  if (policy != PermissionPolicy::MainWindow || !isAppOrigin(securityOrigin)) return false;
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
      return true;
    default:
      return false;
  }
}

void installPermissionHandler(QWebEnginePage* page, PermissionPolicy policy) {
  if (!page) return;
  if (policy == PermissionPolicy::MainWindow)
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page, policy](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature,
                                                grantsFeature(policy, feature, origin)
                                                    ? QWebEnginePage::PermissionGrantedByUser
                                                    : QWebEnginePage::PermissionDeniedByUser);
                   });
}

}  // namespace zorvant::framework
