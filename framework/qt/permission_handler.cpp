#include "framework/qt/permission_handler.h"

#include <QWebEngineSettings>

#include "framework/qt/application.h"

namespace zorvant::framework {

bool grantsFeature(PermissionPolicy policy, QWebEnginePage::Feature feature, const QUrl& securityOrigin) {
  // Compared as an origin: scheme, host and port; a path or query in the request does not matter.
  if (policy != PermissionPolicy::MainWindow || !isAppOrigin(originOf(securityOrigin))) return false;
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

bool grantsClipboardWrite(PermissionPolicy policy, const QUrl& pageUrl) {
  return policy == PermissionPolicy::MainWindow && isAppOrigin(originOf(pageUrl));
}

void installPermissionHandler(QWebEnginePage* page, PermissionPolicy policy) {
  if (!page) return;
  if (policy == PermissionPolicy::MainWindow) {
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Qt 6.4 has no clipboard permission request: the page setting decides, and it follows the page's
    // address, so only the app's own page may write. Reading (paste) stays off everywhere.
    const auto allowClipboardWrite = [page, policy](const QUrl& url) {
      page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard,
                                     grantsClipboardWrite(policy, url));
    };
    allowClipboardWrite(page->url());
    QObject::connect(page, &QWebEnginePage::urlChanged, page, allowClipboardWrite);
  }
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page, policy](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature,
                                                grantsFeature(policy, feature, origin)
                                                    ? QWebEnginePage::PermissionGrantedByUser
                                                    : QWebEnginePage::PermissionDeniedByUser);
                   });
}

}  // namespace zorvant::framework
