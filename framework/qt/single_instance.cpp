#include "framework/qt/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <unistd.h>
#include <nlohmann/json.hpp>

namespace zorvant::framework {

namespace {

constexpr int kConnectAttempts = 20;  // a racing first start may still be between lock and listen
constexpr int kAttemptPauseMs = 100;
constexpr int kIoWaitMs = 1000;
constexpr int kStalledPeerMs = 5000;

// The user id rather than a name from the environment, which may be unset or lie.
QString userName() { return QString::number(::getuid()); }

}  // namespace

std::optional<SecondStart> parseSecondStartMessage(std::string_view bytes) {
  if (bytes.size() > kMaxSecondStartMessage) return std::nullopt;
  const auto json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto args = json.find("args");
  const auto cwd = json.find("cwd");
  if (args == json.end() || !args->is_array() || args->empty()) return std::nullopt;
  if (cwd == json.end() || !cwd->is_string()) return std::nullopt;
  SecondStart start;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    start.args.push_back(arg.get<std::string>());
  }
  start.cwd = cwd->get<std::string>();
  return start;
}

std::string encodeSecondStartMessage(const SecondStart& start) {
  const auto encode = [](const std::vector<std::string>& args, const std::string& cwd) {
    // Invalid UTF-8 from the command line is replaced rather than thrown on.
    return nlohmann::json{{"args", args}, {"cwd", cwd}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string message = encode(start.args, start.cwd);
  if (message.size() <= kMaxSecondStartMessage) return message;
  std::vector<std::string> pathOnly;
  if (!start.args.empty()) pathOnly.push_back(start.args.front().substr(0, 4096));
  return encode(pathOnly, {});
}

SingleInstance::SingleInstance(QString identifier, QString folder, QObject* parent) : QObject(parent) {
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  const QString base = folder + QLatin1Char('/') + identifier + QLatin1Char('-') + userName();
  serverPath_ = base + QStringLiteral(".sock");
  lockPath_ = base + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Role SingleInstance::start(const SecondStart& self) {
  lock_ = std::make_unique<QLockFile>(lockPath_);
  // The holder is alive for as long as it runs: only a dead holder makes the lock stale.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverPath_);
    if (!server_->listen(serverPath_)) {
      delete server_;
      server_ = nullptr;
      return Role::Alone;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Role::Primary;
  }
  lock_.reset();
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    if (forward(self)) return Role::Forwarded;
    QThread::msleep(kAttemptPauseMs);
  }
  return Role::Alone;
}

bool SingleInstance::forward(const SecondStart& self) {
  QLocalSocket socket;
  socket.connectToServer(serverPath_);
  if (!socket.waitForConnected(kIoWaitMs)) return false;
  const std::string message = encodeSecondStartMessage(self);
  const qint64 size = static_cast<qint64>(message.size());
  if (socket.write(message.data(), size) != size) return false;
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(kIoWaitMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kIoWaitMs);
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    auto* stall = new QTimer(socket);
    stall->setSingleShot(true);
    connect(stall, &QTimer::timeout, socket, &QLocalSocket::abort);
    stall->start(kStalledPeerMs);
    const auto drain = [socket, buffer] {
      if (buffer->size() > static_cast<qsizetype>(kMaxSecondStartMessage)) return;
      *buffer += socket->read(static_cast<qint64>(kMaxSecondStartMessage) + 1 - buffer->size());
      if (buffer->size() > static_cast<qsizetype>(kMaxSecondStartMessage)) socket->abort();
    };
    connect(socket, &QLocalSocket::readyRead, socket, drain);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer, drain] {
      drain();
      socket->deleteLater();
      if (buffer->size() > static_cast<qsizetype>(kMaxSecondStartMessage)) return;
      const auto start =
          parseSecondStartMessage(std::string_view(buffer->constData(), static_cast<std::size_t>(buffer->size())));
      if (start && handler_) handler_(*start);
    });
    if (socket->state() != QLocalSocket::ConnectedState) Q_EMIT socket->disconnected();
    else drain();
  }
}

void SingleInstance::release() {
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
    QLocalServer::removeServer(serverPath_);
  }
  if (lock_) {
    lock_->unlock();
    lock_.reset();
  }
}

}  // namespace zorvant::framework
