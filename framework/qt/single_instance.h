#pragma once
// One running instance per profile: a QLockFile in the data folder that it protects, and a
// QLocalServer in the user's private runtime folder, whose address the instance writes beside the
// lock. A second start on the same data folder hands its arguments and working folder over in one
// size-capped JSON message and ends; when the running instance cannot be reached it runs on by itself.
// Without a private runtime folder (the user's, mode 0700) the socket lives in a private folder of
// the data folder, never under a name another user could take first. Only this user's processes are
// heard, each for a few connections and a short time, so that a flood leaves room for a real start.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "framework/core/second_start.h"

namespace zorvant::framework {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role { Primary, Forwarded, Alone };
  using Handler = std::function<void(const SecondStart&)>;

  /**
   * `dataFolder` holds the lock and the running instance's address; the socket goes into
   * `runtimeFolder` when that is private to the user, else into the data folder's private "instance"
   * folder; it is named from the data folder.
   */
  SingleInstance(QString identifier, QString dataFolder, QString runtimeFolder = privateRuntimeFolder(),
                 QObject* parent = nullptr);

  /** $XDG_RUNTIME_DIR when it is a folder of this user with mode 0700; empty otherwise. */
  static QString privateRuntimeFolder();
  /** A folder of this user that no one else may enter or write: a socket there is the user's own. */
  static bool isPrivateFolder(const QString& folder);
  ~SingleInstance() override;

  /**
   * Becomes the running instance (Primary), or hands `self` to the running one (Forwarded). Alone
   * when that one cannot be reached, or when no socket can be placed. Blocks for a bounded time at most.
   */
  Role start(const SecondStart& self);
  /** Called on the main thread for every second start that reached this instance. */
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  /** Frees the name, so that a restarted process becomes the running instance. */
  void release();

  /** The socket's path. */
  QString serverName() const { return serverPath_; }
  QString lockFileName() const { return lockPath_; }
  /** The file beside the lock that names the running instance's socket. */
  QString addressFileName() const { return addressPath_; }

 private:
  struct Connection;

  bool forward(const QString& serverPath, const SecondStart& self);
  void accept();
  /** Ends one connection; `deliver` hands its message on when it is a well-formed one. */
  void close(const std::shared_ptr<Connection>& connection, bool deliver);
  void writeAddress(const QString& serverPath);

  QString serverPath_;
  QString socketFolder_;  // made private at start, when the socket lives in the data folder
  QString lockPath_;
  QString addressPath_;
  bool wroteAddress_ = false;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  Handler handler_;
  std::deque<std::shared_ptr<Connection>> open_;
  std::map<pid_t, int> peers_;
};

}  // namespace zorvant::framework
