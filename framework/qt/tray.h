#pragma once
// The notification-area icon behind a small interface: QSystemTrayIcon in the product, a fake in
// tests. Whether a tray host exists decides how the main window hides (see the shell's close handling).

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace zorvant::framework {

/** One item of the tray menu; an empty id is a separator. */
struct TrayMenuEntry {
  std::string id;
  std::string text;
};

/** What the icon reports: the left button released over it, or anything else. */
enum class TrayActivation { LeftClick, Other };

class TrayIcon {
 public:
  using MenuHandler = std::function<void(const std::string& id)>;
  using ActivationHandler = std::function<void(TrayActivation)>;

  virtual ~TrayIcon() = default;
  /** A notification-area host is there to show the icon. */
  virtual bool hostAvailable() const = 0;
  /** Builds the icon with its menu (opened by the right button only) and shows it. */
  virtual bool install(const QIcon& icon, const QString& tooltip, const std::vector<TrayMenuEntry>& menu,
                       MenuHandler onMenu, ActivationHandler onActivate) = 0;
};

std::unique_ptr<TrayIcon> makeSystemTrayIcon(QObject* parent);

}  // namespace zorvant::framework
