#include "framework/qt/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace zorvant::framework {

std::string escapeNotificationMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

DBusNotifier::DBusNotifier(QString appName, QString iconName)
    : appName_(std::move(appName)), iconName_(std::move(iconName)) {}

void DBusNotifier::notify(const std::string& title, const std::string& body) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The summary is plain text by the protocol; only the body takes markup.
  call << appName_ << 0u << iconName_ << QString::fromStdString(title)
       << QString::fromStdString(escapeNotificationMarkup(body)) << QStringList() << QVariantMap() << -1;
  // Without a notification server the call simply fails; nothing waits for it.
  QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace zorvant::framework
