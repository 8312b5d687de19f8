/*
 * Puts an icon with a menu into the notification area through Qt and turns Qt's signals into the
 * two callbacks given to install. Menu clicks arrive as entry ids, and clicks on the icon as
 * LeftClick or Other. Nothing is shown until install succeeds.
 */
#include "framework/qt/tray.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace zorvant::framework {

namespace {

class SystemTrayIcon : public TrayIcon {
 public:
  explicit SystemTrayIcon(QObject* parent) : icon_(new QSystemTrayIcon(parent)) {}
  ~SystemTrayIcon() override {
    if (icon_) icon_->hide();
  }

  bool hostAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  bool install(const QIcon& icon, const QString& tooltip, const std::vector<TrayMenuEntry>& menu, MenuHandler onMenu,
               ActivationHandler onActivate) override {
    if (!icon_ || icon.isNull()) return false;
    menu_ = std::make_unique<QMenu>();
    for (const auto& entry : menu) {
      if (entry.id.empty()) {
        menu_->addSeparator();
        continue;
      }
      QAction* action = menu_->addAction(QString::fromStdString(entry.text));
      action->setObjectName(QString::fromStdString(entry.id));
      // The id is copied into the handler, so a later click does not depend on the caller's menu
      // vector.
      QObject::connect(action, &QAction::triggered, icon_, [onMenu, id = entry.id] { onMenu(id); });
    }
    icon_->setIcon(icon);
    icon_->setToolTip(tooltip);
    // The context menu opens on the right button; the left click is the icon's own.
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, [onActivate](QSystemTrayIcon::ActivationReason r) {
      onActivate(r == QSystemTrayIcon::Trigger ? TrayActivation::LeftClick : TrayActivation::Other);
    });
    icon_->show();
    return true;
  }

 private:
  // The QObject parent may delete the icon first; the pointer then turns null and the destructor
  // skips hide.
  QPointer<QSystemTrayIcon> icon_;
  // Held here because setContextMenu does not take ownership of the menu.
  std::unique_ptr<QMenu> menu_;
};

}  // namespace

std::unique_ptr<TrayIcon> makeSystemTrayIcon(QObject* parent) { return std::make_unique<SystemTrayIcon>(parent); }

}  // namespace zorvant::framework
