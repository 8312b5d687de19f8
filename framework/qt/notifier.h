#pragma once
// Desktop notifications behind a small interface: freedesktop D-Bus in the product, a fake in tests.

#include <QString>

#include <string>
#include <string_view>

namespace zorvant::framework {

/** Escapes `&`, `<` and `>`: notification servers read the body as markup. */
std::string escapeNotificationMarkup(std::string_view text);

class Notifier {
 public:
  virtual ~Notifier() = default;
  /** Shows one notification; the body is plain text and escaped here. Never blocks on the server. */
  virtual void notify(const std::string& title, const std::string& body) = 0;
};

/** org.freedesktop.Notifications on the session bus. */
class DBusNotifier : public Notifier {
 public:
  DBusNotifier(QString appName, QString iconName);
  void notify(const std::string& title, const std::string& body) override;

 private:
  QString appName_;
  QString iconName_;
};

}  // namespace zorvant::framework
