#pragma once
// SIGTERM, SIGINT and SIGHUP (a session's logout or shutdown, Ctrl+C, a closed terminal) end the
// event loop the orderly way, as the tray's quit does, so that the web engine writes its profile.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace zorvant::framework {

class QuitSignals : public QObject {
  Q_OBJECT
 public:
  /** Installs the handlers; `quit` runs on this object's thread, once per signal that arrives. */
  explicit QuitSignals(std::function<void(int signal)> quit, QObject* parent = nullptr);
  /** Puts the default handlers back. */
  ~QuitSignals() override;

 private:
  std::function<void(int)> quit_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zorvant::framework
