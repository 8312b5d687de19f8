#include "framework/qt/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <iostream>

namespace zorvant::framework {
namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "single_instance_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Runs the event loop until `done` holds; a generous bound only keeps a broken build from hanging.
template <typename Pred>
bool spinUntil(Pred done) {
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(20000);
  while (!done() && guard.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

struct ParseCase {
  const char* name;
  std::string message;
  bool ok;
};

class MessageParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MessageParsing, AcceptsOnlyWellFormedMessages) {
  const auto& c = GetParam();
  EXPECT_EQ(parseSecondStartMessage(c.message).has_value(), c.ok) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageParsing,
    ::testing::Values(
        ParseCase{"plain", R"({"args":["/usr/bin/zorvant","zorvant://invite/abc"],"cwd":"/home/u"})", true},
        ParseCase{"path only", R"({"args":["/usr/bin/zorvant"],"cwd":""})", true},
        ParseCase{"extra keys ignored", R"({"args":["z"],"cwd":"/","x":1})", true}, ParseCase{"empty", "", false},
        ParseCase{"not json", "zorvant://invite/abc", false},
        ParseCase{"truncated", R"({"args":["z"],"cwd":"/")", false}, ParseCase{"array", R"(["z"])", false},
        ParseCase{"no args", R"({"cwd":"/"})", false}, ParseCase{"empty args", R"({"args":[],"cwd":"/"})", false},
        ParseCase{"number arg", R"({"args":["z",1],"cwd":"/"})", false},
        ParseCase{"no cwd", R"({"args":["z"]})", false},
        ParseCase{"cwd not text", R"({"args":["z"],"cwd":null})", false},
        ParseCase{"over the cap",
                  R"({"args":["z","zorvant://)" + std::string(kMaxSecondStartMessage, 'a') + R"("],"cwd":"/"})",
                  false}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(MessageEncoding, RoundTripsAndFallsBackToThePathWhenTooLarge) {
  const SecondStart start{{"/usr/bin/zorvant", "zorvant://invite/abc", "--x"}, "/home/user"};
  const auto back = parseSecondStartMessage(encodeSecondStartMessage(start));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, start.args);
  EXPECT_EQ(back->cwd, start.cwd);

  const SecondStart huge{{"/usr/bin/zorvant", std::string(kMaxSecondStartMessage, 'x')}, "/tmp"};
  const auto message = encodeSecondStartMessage(huge);
  EXPECT_LE(message.size(), kMaxSecondStartMessage);
  const auto cut = parseSecondStartMessage(message);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->args, std::vector<std::string>{"/usr/bin/zorvant"});
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    ASSERT_TRUE(dir.isValid());
  }
  QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, SecondStartIsHandedToTheRunningInstance) {
  SingleInstance first(QStringLiteral("test.app"), dir.path());
  std::vector<SecondStart> received;
  first.setHandler([&](const SecondStart& s) { received.push_back(s); });
  ASSERT_EQ(first.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);

  SingleInstance second(QStringLiteral("test.app"), dir.path());
  EXPECT_EQ(second.start({{"/opt/zorvant", "zorvant://invite/abc"}, "/work"}), SingleInstance::Role::Forwarded);
  ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"/opt/zorvant", "zorvant://invite/abc"}));
  EXPECT_EQ(received[0].cwd, "/work");

  // Another identifier is another application.
  SingleInstance other(QStringLiteral("test.other"), dir.path());
  EXPECT_EQ(other.start({{"x"}, "/"}), SingleInstance::Role::Primary);
}

TEST_F(SingleInstanceTest, SocketIsReachableByTheUserOnly) {
  SingleInstance first(QStringLiteral("test.app"), dir.path());
  ASSERT_EQ(first.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
  const auto perms = QFileInfo(first.serverName()).permissions();
  EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST_F(SingleInstanceTest, OversizedAndMalformedMessagesAreDropped) {
  SingleInstance first(QStringLiteral("test.app"), dir.path());
  std::vector<SecondStart> received;
  first.setHandler([&](const SecondStart& s) { received.push_back(s); });
  ASSERT_EQ(first.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);

  auto sendRaw = [&](const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(first.serverName());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
  };
  sendRaw(QByteArray(static_cast<qsizetype>(kMaxSecondStartMessage) + 10, 'a'));
  sendRaw("{broken");
  // A well-formed message after them still arrives, and only it.
  sendRaw(R"({"args":["zorvant","zorvant://ok"],"cwd":"/"})");
  ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args.back(), "zorvant://ok");
}

TEST_F(SingleInstanceTest, ReleasedNameGoesToTheNextStart) {
  auto first = std::make_unique<SingleInstance>(QStringLiteral("test.app"), dir.path());
  ASSERT_EQ(first->start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
  first->release();
  SingleInstance next(QStringLiteral("test.app"), dir.path());
  EXPECT_EQ(next.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
}

TEST_F(SingleInstanceTest, UnreachableRunningInstanceLetsTheStartRunOn) {
  // The lock is held, but nobody listens: a hung or half-started instance.
  SingleInstance second(QStringLiteral("test.app"), dir.path());
  QLockFile held(second.lockFileName());
  held.setStaleLockTime(0);
  ASSERT_TRUE(held.tryLock(0));
  EXPECT_EQ(second.start({{"zorvant"}, "/"}), SingleInstance::Role::Alone);
}

// Child side of the race below: becomes the instance or forwards, and says which.
TEST(SingleInstanceChild, Run) {
  const QString folder = qEnvironmentVariable("ZORVANT_SI_CHILD_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as a child of TwoFirstStartsLeaveOneInstance";
  app();
  SingleInstance instance(QStringLiteral("test.race"), folder);
  bool got = false;
  instance.setHandler([&](const SecondStart&) { got = true; });
  const auto role = instance.start({{"child", "zorvant://race"}, "/"});
  const char* names[] = {"primary", "forwarded", "alone"};
  std::printf("role=%s\n", names[static_cast<int>(role)]);
  std::fflush(stdout);
  if (role == SingleInstance::Role::Primary) {
    ASSERT_TRUE(spinUntil([&] { return got; }));
    std::printf("received\n");
    std::fflush(stdout);
  }
}

TEST_F(SingleInstanceTest, TwoFirstStartsLeaveOneInstance) {
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ZORVANT_SI_CHILD_DIR"), dir.path());
  QProcess a, b;
  for (QProcess* p : {&a, &b}) {
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
  }
  const QStringList args{QStringLiteral("--gtest_filter=SingleInstanceChild.Run")};
  a.start(self, args);
  b.start(self, args);
  ASSERT_TRUE(a.waitForFinished(30000));
  ASSERT_TRUE(b.waitForFinished(30000));
  const QString out = QString::fromUtf8(a.readAll() + b.readAll());
  EXPECT_EQ(out.count(QStringLiteral("role=primary")), 1) << out.toStdString();
  EXPECT_EQ(out.count(QStringLiteral("role=forwarded")), 1) << out.toStdString();
  EXPECT_EQ(out.count(QStringLiteral("received")), 1) << out.toStdString();
  EXPECT_EQ(a.exitCode(), 0);
  EXPECT_EQ(b.exitCode(), 0);
}

}  // namespace
}  // namespace zorvant::framework
