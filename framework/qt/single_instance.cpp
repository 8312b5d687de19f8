#include "framework/qt/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "framework/core/private_directory.h"

namespace zorvant::framework {

namespace {

constexpr int kConnectAttempts = 20;  // a racing first start may still be between lock and listen
constexpr int kAttemptPauseMs = 100;
constexpr int kIoWaitMs = 1000;
// A second start writes its message and goes at once: a peer may hold a connection this long, and
// have this many open. The whole table stays far below the files a process may open, so that a flood
// never leaves the server unable to accept (Qt closes a server whose accept fails).
constexpr int kStalledPeerMs = 2000;
constexpr int kMaxPerPeer = 4;
constexpr std::size_t kMaxOpen = 32;
constexpr qint64 kMaxAddressBytes = 4096;

// The data folder as one path whatever way it was written, so that every start derives one name.
QString canonicalFolder(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

}  // namespace

bool SingleInstance::isPrivateFolder(const QString& folder) {
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return false;
  struct stat info {};
  // lstat: a link planted under the name does not count as the folder.
  if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString SingleInstance::privateRuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return isPrivateFolder(runtime) ? runtime : QString();
}

SingleInstance::SingleInstance(QString identifier, QString dataFolder, QString runtimeFolder, QObject* parent)
    : QObject(parent) {
  const QString data = canonicalFolder(dataFolder);
  lockPath_ = data + QLatin1Char('/') + identifier + QStringLiteral(".lock");
  addressPath_ = data + QLatin1Char('/') + identifier + QStringLiteral(".address");
  // One name per profile: two data folders are two instances, even in one runtime folder.
  const QString key =
      QString::fromLatin1(QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
  if (isPrivateFolder(runtimeFolder)) {
    serverPath_ = runtimeFolder + QLatin1Char('/') + identifier + QLatin1Char('-') + key + QStringLiteral(".sock");
  } else {
    // No runtime folder of the user's own: a private folder of the profile, under a short name.
    socketFolder_ = data + QStringLiteral("/instance");
    serverPath_ = socketFolder_ + QLatin1Char('/') + key + QStringLiteral(".sock");
  }
}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Role SingleInstance::start(const SecondStart& self) {
  lock_ = std::make_unique<QLockFile>(lockPath_);
  // The holder is alive for as long as it runs: only a dead holder makes the lock stale.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) {
    const bool placed = socketFolder_.isEmpty() ||
                        ensurePrivateDirectory(std::filesystem::path(QFile::encodeName(socketFolder_).toStdString()));
    if (!placed || QFile::encodeName(serverPath_).size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
      writeAddress({});
      return Role::Alone;
    }
    server_ = new QLocalServer(this);
    server_->setMaxPendingConnections(static_cast<int>(kMaxOpen));
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverPath_);
    if (!server_->listen(serverPath_)) {
      delete server_;
      server_ = nullptr;
      writeAddress({});
      return Role::Alone;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    writeAddress(serverPath_);
    return Role::Primary;
  }
  lock_.reset();
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    // The running instance names its socket beside the lock; a racing first start may not have yet.
    QFile address(addressPath_);
    if (address.open(QIODevice::ReadOnly)) {
      const QString serverPath = QString::fromUtf8(address.read(kMaxAddressBytes)).trimmed();
      // It runs alone: there is nothing to hand this start to.
      if (serverPath.isEmpty()) return Role::Alone;
      // Only a socket in a folder of this user alone can be the user's own instance.
      if (!isPrivateFolder(QFileInfo(serverPath).path())) return Role::Alone;
      if (forward(serverPath, self)) return Role::Forwarded;
    }
    QThread::msleep(kAttemptPauseMs);
  }
  return Role::Alone;
}

void SingleInstance::writeAddress(const QString& serverPath) {
  QSaveFile file(addressPath_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(serverPath.toUtf8());
  wroteAddress_ = file.commit();
}

bool SingleInstance::forward(const QString& serverPath, const SecondStart& self) {
  QLocalSocket socket;
  socket.connectToServer(serverPath);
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

struct SingleInstance::Connection {
  QLocalSocket* socket = nullptr;
  pid_t peer = 0;
  QByteArray buffer;
  bool closed = false;
};

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known =
        ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
        length == sizeof peer;
    // Only this user's processes may hand a start over, and none may take every place.
    if (!known || peer.uid != ::geteuid() || peers_[peer.pid] >= kMaxPerPeer) {
      if (known && peers_[peer.pid] == 0) peers_.erase(peer.pid);
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A full table gives way to the newcomer: the oldest has had its time.
    if (open_.size() >= kMaxOpen) close(open_.front(), false);

    auto c = std::make_shared<Connection>();
    c->socket = socket;
    c->peer = peer.pid;
    ++peers_[peer.pid];
    open_.push_back(c);
    auto* stall = new QTimer(socket);
    stall->setSingleShot(true);
    connect(stall, &QTimer::timeout, this, [this, c] { close(c, false); });
    stall->start(kStalledPeerMs);
    const auto drain = [this, c] {
      if (c->closed) return;
      c->buffer += c->socket->read(static_cast<qint64>(kMaxSecondStartMessage) + 1 - c->buffer.size());
      if (c->buffer.size() > static_cast<qsizetype>(kMaxSecondStartMessage)) close(c, false);
    };
    connect(socket, &QLocalSocket::readyRead, this, drain);
    connect(socket, &QLocalSocket::disconnected, this, [this, c, drain] {
      drain();
      close(c, true);
    });
    if (socket->state() != QLocalSocket::ConnectedState) {
      drain();
      close(c, true);
    } else {
      drain();
    }
  }
}

void SingleInstance::close(const std::shared_ptr<Connection>& c, bool deliver) {
  if (c->closed) return;
  c->closed = true;
  open_.erase(std::remove(open_.begin(), open_.end(), c), open_.end());
  if (--peers_[c->peer] <= 0) peers_.erase(c->peer);
  c->socket->disconnect(this);
  if (c->socket->state() != QLocalSocket::UnconnectedState) c->socket->abort();
  c->socket->deleteLater();
  if (!deliver) return;
  const auto start =
      parseSecondStartMessage(std::string_view(c->buffer.constData(), static_cast<std::size_t>(c->buffer.size())));
  if (start && handler_) handler_(*start);
}

void SingleInstance::release() {
  while (!open_.empty()) close(open_.front(), false);
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
    QLocalServer::removeServer(serverPath_);
  }
  if (wroteAddress_) {
    QFile::remove(addressPath_);
    wroteAddress_ = false;
  }
  if (lock_) {
    lock_->unlock();
    lock_.reset();
  }
}

}  // namespace zorvant::framework
