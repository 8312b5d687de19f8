#pragma once
// One running instance per user: a QLocalServer in the user's private runtime folder, guarded by a
// QLockFile. A second start hands its arguments and working folder over in one size-capped JSON
// message and ends; when the running instance cannot be reached it runs on by itself.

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
   * `folder` must be private to the user (the runtime folder by default); the socket and the lock
   * file are named from `identifier` and the user name.
   */
  SingleInstance(QString identifier, QString folder = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  /** Becomes the running instance, or hands `self` to it. Blocks for a bounded time at most. */
  Role start(const SecondStart& self);
  /** Called on the main thread for every second start that reached this instance. */
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  /** Frees the name, so that a restarted process becomes the running instance. */
  void release();

  QString serverName() const { return serverPath_; }
  QString lockFileName() const { return lockPath_; }

 private:
  bool forward(const SecondStart& self);
  void accept();

  QString serverPath_;
  QString lockPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  Handler handler_;
};

}  // namespace zorvant::framework
