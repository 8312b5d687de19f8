/*
 * Exercises the update fetch against real sockets on the loopback address, with no outside
 * network. `CannedServer` and `fetch` share one thread and one Qt event loop: `fetch` starts the
 * request and pumps events, and that same pumping lets the server accept the connection and write
 * its answer. A blocking wait in `fetch` would therefore stall both sides. `app()` has to run
 * before a socket or a loop is used, so both helpers call it first. The tests then compare either
 * the body or the Russian error text.
 */
#include "framework/qt/updater.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace zorvant::framework {
namespace {

// Created on the first call and shared afterwards, since Qt allows one application object per
// process. `argc` and `argv` are static because Qt keeps referring to them for the life of the
// object.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "updater_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// A loopback HTTP server with canned answers by path; "{port}" in an answer becomes its own port.
class CannedServer {
 public:
  explicit CannedServer(std::map<QByteArray, QByteArray> answers) : answers_(std::move(answers)) {
    app();
    // With no port given the system picks a free one, which is why answers use a placeholder and
    // `url` asks `port()`.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          // The request head may arrive in several pieces, so bytes are gathered until the blank
          // line that ends it.
          if (!request_.contains("\r\n\r\n")) return;
          // The second word of the request line: "GET /ok HTTP/1.1" gives "/ok".
          const QByteArray path = request_.split(' ').value(1);
          // The buffer belongs to the server, not the socket, so it must be empty before the next
          // request.
          request_.clear();
          QByteArray answer =
              answers_.count(path) ? answers_[path] : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
          answer.replace("{port}", QByteArray::number(port()));
          socket->write(answer);
          socket->flush();
          // Closes once the written bytes are out. For "/short" this is what ends the transfer at
          // 10 of the 100 promised bytes.
          socket->disconnectFromHost();
        });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  QUrl url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path)); }

 private:
  QTcpServer server_;
  std::map<QByteArray, QByteArray> answers_;
  QByteArray request_;
};

// A refusal reported before `fetchUpdateResource` returns has already filled `result`, and the
// loop is then not entered.
FetchResult fetch(const QUrl& url, std::int64_t limit = 1 << 20) {
  app();
  QNetworkAccessManager network;
  std::optional<FetchResult> result;
  fetchUpdateResource(network, url, limit, [&](FetchResult r) { result = std::move(r); });
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  // 20 s is below the fetch's own 30 s silence limit, so a silent server shows up here as "no
  // answer".
  guard.start(20000);
  while (!result && guard.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
  return result.value_or(std::string("no answer"));
}

std::string errorOf(const FetchResult& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "";
}

TEST(UpdateFetch, ReadsTheBodyAndRefusesWhatIsNotWhole) {
  CannedServer server({
      {"/ok", "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nmanifest"},
      {"/short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b"},
      {"/big", "HTTP/1.1 200 OK\r\nContent-Length: 2048\r\n\r\n" + QByteArray(2048, 'x')},
      {"/error", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy"},
      {"/redirect-in", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{port}/ok\r\nContent-Length: 0\r\n\r\n"},
      {"/redirect-out", "HTTP/1.1 302 Found\r\nLocation: http://updates.example/ok\r\nContent-Length: 0\r\n\r\n"},
  });
  const auto ok = fetch(server.url("/ok"));
  ASSERT_TRUE(std::holds_alternative<QByteArray>(ok)) << errorOf(ok);
  EXPECT_EQ(std::get<QByteArray>(ok), QByteArray("manifest"));
  const auto followed = fetch(server.url("/redirect-in"));
  ASSERT_TRUE(std::holds_alternative<QByteArray>(followed)) << errorOf(followed);
  EXPECT_EQ(std::get<QByteArray>(followed), QByteArray("manifest"));

  // Only the start of the text is compared; what follows it may vary.
  EXPECT_EQ(errorOf(fetch(server.url("/short"))).rfind("загрузка оборвалась", 0), 0u)
      << errorOf(fetch(server.url("/short")));
  // The 2048-byte body is sound in itself; it is the limit of 1024 passed here that refuses it.
  EXPECT_EQ(errorOf(fetch(server.url("/big"), 1024)), "файл слишком велик");
  EXPECT_EQ(errorOf(fetch(server.url("/error"))), "HTTP 503");
  EXPECT_EQ(errorOf(fetch(server.url("/missing"))), "HTTP 404");
  // The message names the redirect's target, which proves that the rule is applied to the second
  // address and not just the first.
  EXPECT_EQ(errorOf(fetch(server.url("/redirect-out"))),
            "адрес обновления должен быть https: http://updates.example/ok");
}

TEST(UpdateFetch, PlainHttpOnlyFromLoopback) {
  // Refused before any request is made: nothing listens there.
  for (const char* url : {"http://updates.example/latest.json", "ftp://127.0.0.1/latest.json", "file:///etc/passwd"})
    EXPECT_EQ(errorOf(fetch(QUrl(url))).rfind("адрес обновления должен быть https", 0), 0u) << url;
  // https is allowed: it fails here only because nothing answers.
  EXPECT_EQ(errorOf(fetch(QUrl("https://127.0.0.1:1/latest.json"))).rfind("загрузка оборвалась", 0), 0u);
}

}  // namespace
}  // namespace zorvant::framework
