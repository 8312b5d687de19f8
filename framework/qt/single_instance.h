#pragma once
// One running instance per profile: a QLockFile in the data folder that it protects, and a
// QLocalServer in the user's private runtime folder, whose address the instance writes beside the
// lock. A second start on the same data folder hands its arguments and working folder over in one
// size-capped JSON message and ends; when the running instance cannot be reached it runs on by itself.
// Without a private runtime folder (the user's, mode 0700) there is no socket: each start runs alone
// and forwards nothing, rather than listen or connect under a name another user could take first.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvant::framework {

struct SecondStart {
  std::vector<std::string> args;  // the program path first
  std::string cwd;
};

/** Messages above this are dropped unread: a local peer gets no unbounded buffer. */
inline constexpr std::size_t kMaxSecondStartMessage = 64 * 1024;

/** {"args": [strings, at least the program path], "cwd": string}; anything else is refused. */
std::optional<SecondStart> parseSecondStartMessage(std::string_view bytes);
/** The message for `start`; when it would exceed the cap only the program path goes along. */
std::string encodeSecondStartMessage(const SecondStart& start);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role { Primary, Forwarded, Alone };
  using Handler = std::function<void(const SecondStart&)>;

  /**
   * `dataFolder` holds the lock and the running instance's address; the socket goes into
   * `runtimeFolder` when that is private to the user, named from `identifier` and the data folder.
   */
  SingleInstance(QString identifier, QString dataFolder, QString runtimeFolder = privateRuntimeFolder(),
                 QObject* parent = nullptr);

  /** $XDG_RUNTIME_DIR when it is a folder of this user with mode 0700; empty otherwise. */
  static QString privateRuntimeFolder();
  /** A folder of this user that no one else may enter or write: a socket there is the user's own. */
  static bool isPrivateFolder(const QString& folder);
  ~SingleInstance() override;

  /**
   * Becomes the running instance (Primary; Alone without a private runtime folder), or hands `self`
   * to the running one (Forwarded). Alone as well when that one cannot be reached. Blocks for a bounded
   * time at most.
   */
  Role start(const SecondStart& self);
  /** Called on the main thread for every second start that reached this instance. */
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  /** Frees the name, so that a restarted process becomes the running instance. */
  void release();

  /** The socket's path; empty without a private runtime folder. */
  QString serverName() const { return serverPath_; }
  QString lockFileName() const { return lockPath_; }
  /** The file beside the lock that names the running instance's socket. */
  QString addressFileName() const { return addressPath_; }

 private:
  bool forward(const QString& serverPath, const SecondStart& self);
  void accept();
  void writeAddress(const QString& serverPath);

  QString serverPath_;
  QString lockPath_;
  QString addressPath_;
  bool wroteAddress_ = false;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  Handler handler_;
};

}  // namespace zorvant::framework
