/*
 * Runs SingleInstance on real locks, sockets and processes in temporary folders, after testing the
 * message format alone. Most tests keep a first instance in this process and start a second beside
 * it: start() leaves its message in the socket, and the first instance reads it only once
 * spinUntil runs the event loop. Tests that need a kill, a race or a flood start this same binary
 * again, filtered to one SingleInstanceChild test. Environment variables hand the child its
 * folders, and without them the child tests skip themselves.
 */
#include "framework/qt/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "framework/qt/test_application.h"

namespace zorvant::framework {
namespace {

QCoreApplication& app() { return testApplication("single_instance_test"); }

// Runs the event loop until `done` holds; a generous bound only keeps a broken build from hanging.
template <typename Pred>
bool spinUntil(Pred done) {
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(20000);
  while (!done() && guard.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Asked once more after the loop, so a condition that came true just as the guard ran out still
  // counts.
  return done();
}

// The name serves twice, in the failure message and as the test's own name, so it must stay unique
// after its punctuation is replaced.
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

// Rejected rows stay close to valid ones: "truncated" lacks only the final brace, and "over the
// cap" is well-formed JSON whose link alone is as long as the cap, so only its size can be the
// reason for refusing it.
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
      // GoogleTest accepts only letters, digits and underscores in a test name, so "path only"
      // becomes "path_only".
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

  // The second argument alone fills the cap, so with the JSON around it the full message cannot
  // fit and the encoder has to cut.
  const SecondStart huge{{"/usr/bin/zorvant", std::string(kMaxSecondStartMessage, 'x')}, "/tmp"};
  const auto message = encodeSecondStartMessage(huge);
  EXPECT_LE(message.size(), kMaxSecondStartMessage);
  const auto cut = parseSecondStartMessage(message);
  ASSERT_TRUE(cut);
  // The link is dropped whole, not shortened: what arrives is still a valid message that holds
  // just the program path.
  EXPECT_EQ(cut->args, std::vector<std::string>{"/usr/bin/zorvant"});
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before a test runs an event loop or waits for socket
    // events.
    app();
    ASSERT_TRUE(dir.isValid());
  }

  /** The running instance on `data`, recording every second start that reaches it. */
  std::unique_ptr<SingleInstance> running(const QString& id, const QString& data, const QString& runtime) {
    auto instance = std::make_unique<SingleInstance>(id, data, runtime);
    instance->setHandler([this](const SecondStart& s) { received.push_back(s); });
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns one. The handler keeps a pointer to the fixture, so the instance must
    // not outlive the test.
    EXPECT_EQ(instance->start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
    return instance;
  }
  /** A second start with `link` that must be handed over and arrive. */
  void handsOver(const QString& id, const QString& data, const QString& runtime, const std::string& link) {
    SingleInstance second(id, data, runtime);
    // Forwarded says only that the bytes were written. The running instance records them once its
    // event loop turns, hence the wait below. That wait looks at the newest entry alone, so a link
    // equal to the previous one would pass without a new arrival.
    EXPECT_EQ(second.start({{"zorvant", link}, "/"}), SingleInstance::Role::Forwarded);
    ASSERT_TRUE(spinUntil([&] { return !received.empty() && received.back().args.back() == link; }));
  }

  // QTemporaryDir creates its folder for the owner alone, so this one passes isPrivateFolder and
  // can serve as data folder and runtime folder at once.
  QTemporaryDir dir;
  std::vector<SecondStart> received;
};

TEST_F(SingleInstanceTest, SecondStartIsHandedToTheRunningInstance) {
  SingleInstance first(QStringLiteral("test.app"), dir.path(), dir.path());
  std::vector<SecondStart> received;
  first.setHandler([&](const SecondStart& s) { received.push_back(s); });
  ASSERT_EQ(first.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);

  SingleInstance second(QStringLiteral("test.app"), dir.path(), dir.path());
  // This returns although the first instance's event loop is not running: the system queues the
  // connection and its bytes until the first instance accepts them.
  EXPECT_EQ(second.start({{"/opt/zorvant", "zorvant://invite/abc"}, "/work"}), SingleInstance::Role::Forwarded);
  ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"/opt/zorvant", "zorvant://invite/abc"}));
  EXPECT_EQ(received[0].cwd, "/work");

  // Another identifier is another application.
  SingleInstance other(QStringLiteral("test.other"), dir.path(), dir.path());
  // The identifier is part of the lock, address and socket names, so two applications can share a
  // folder without meeting.
  EXPECT_EQ(other.start({{"x"}, "/"}), SingleInstance::Role::Primary);
}

TEST_F(SingleInstanceTest, SocketIsReachableByTheUserOnly) {
  SingleInstance first(QStringLiteral("test.app"), dir.path(), dir.path());
  ASSERT_EQ(first.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
  const auto perms = QFileInfo(first.serverName()).permissions();
  EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST_F(SingleInstanceTest, OversizedAndMalformedMessagesAreDropped) {
  SingleInstance first(QStringLiteral("test.app"), dir.path(), dir.path());
  std::vector<SecondStart> received;
  first.setHandler([&](const SecondStart& s) { received.push_back(s); });
  ASSERT_EQ(first.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);

  // Writes to the socket directly, since forward() would only send well-formed messages.
  // Disconnecting matters: the instance parses a message when its sender has gone, not when bytes
  // arrive. All three calls come from one process and may wait together, which stays within the
  // four connections a process may hold.
  auto sendRaw = [&](const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(first.serverName());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
  };
  // Ten bytes over the cap: the instance reads at most one byte past it, sees the excess and
  // closes the connection without parsing.
  sendRaw(QByteArray(static_cast<qsizetype>(kMaxSecondStartMessage) + 10, 'a'));
  sendRaw("{broken");
  // A well-formed message after them still arrives, and only it.
  sendRaw(R"({"args":["zorvant","zorvant://ok"],"cwd":"/"})");
  ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
  // One more turn of the loop gives a wrongly accepted message the chance to show up before the
  // count is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args.back(), "zorvant://ok");
}

TEST_F(SingleInstanceTest, ReleasedNameGoesToTheNextStart) {
  auto first = std::make_unique<SingleInstance>(QStringLiteral("test.app"), dir.path(), dir.path());
  ASSERT_EQ(first->start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
  // The object lives on after this; release() alone must free the lock and remove the socket and
  // address files.
  first->release();
  SingleInstance next(QStringLiteral("test.app"), dir.path(), dir.path());
  EXPECT_EQ(next.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
}

TEST_F(SingleInstanceTest, UnreachableRunningInstanceLetsTheStartRunOn) {
  // The lock is held, but nobody listens: a hung or half-started instance.
  SingleInstance second(QStringLiteral("test.app"), dir.path(), dir.path());
  // The second instance is built first only to learn the lock's path; its constructor takes no
  // lock.
  QLockFile held(second.lockFileName());
  held.setStaleLockTime(0);
  ASSERT_TRUE(held.tryLock(0));
  // With no address file to read, start() makes all 20 attempts with a pause of 100 ms each, so
  // this line takes about two seconds.
  EXPECT_EQ(second.start({{"zorvant"}, "/"}), SingleInstance::Role::Alone);
}

TEST_F(SingleInstanceTest, KeyedToTheDataFolderWhateverTheRuntimeFolder) {
  const auto first = running(QStringLiteral("test.app"), dir.path(), dir.path());
  // Another runtime folder, the same profile: the profile's instance gets the start.
  QTemporaryDir otherRuntime;
  // The second start works out a socket path in its own runtime folder but never uses it: finding
  // the lock held, it dials the path in the address file.
  handsOver(QStringLiteral("test.app"), dir.path(), otherRuntime.path(), "zorvant://invite/x");

  // Another profile in the same runtime folder is an instance of its own.
  QTemporaryDir otherData;
  SingleInstance other(QStringLiteral("test.app"), otherData.path(), dir.path());
  EXPECT_EQ(other.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
  // Identifier and runtime folder are the same here; the names differ by the key, a hash of the
  // data folder's path.
  EXPECT_NE(other.serverName(), first->serverName());
}

// XDG_RUNTIME_DIR unset (su -, sudo -i, containers, minimal sessions) or not the user's own.
TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderTheSocketLivesInTheDataFolderAndOneInstanceHolds) {
  QTemporaryDir shared;
  // Mode 0757: the group and other bits are not zero, so the folder does not count as private.
  QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther | QFile::WriteOther);
  QTemporaryDir readable;
  QFile::setPermissions(readable.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  // The target itself is private. Only the link makes this case fail, because lstat reports the
  // link and not the folder behind it.
  QTemporaryDir target;
  const QString link = shared.path() + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(target.path(), link));
  struct Case {
    const char* name;
    QString runtime;
  };
  for (const Case& c :
       {Case{"unset", QString()}, Case{"relative", QStringLiteral("run")}, Case{"shared with everyone", shared.path()},
        Case{"readable by others", readable.path()}, Case{"a link to a private folder", link},
        Case{"missing", dir.path() + QStringLiteral("/gone")}}) {
    SCOPED_TRACE(c.name);
    // A new profile for each case, so that neither files nor a lock from an earlier round can
    // decide the outcome.
    QTemporaryDir data;
    received.clear();
    const auto first = running(QStringLiteral("test.app"), data.path(), c.runtime);
    const QFileInfo socketFolder(data.path() + QStringLiteral("/instance"));
    EXPECT_EQ(QFileInfo(first->serverName()).absolutePath(), socketFolder.absoluteFilePath());
    // Exactly 0700, which is also what a second start demands of the socket's folder before it
    // connects.
    EXPECT_EQ(std::filesystem::status(socketFolder.absoluteFilePath().toStdString()).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(SingleInstance::isPrivateFolder(socketFolder.absoluteFilePath()));
    // A Linux socket address has room for 108 bytes with the closing zero, so the path itself must
    // be shorter.
    EXPECT_LT(QFile::encodeName(first->serverName()).size(), 108);
    handsOver(QStringLiteral("test.app"), data.path(), c.runtime, "zorvant://invite/x");
    // A start that has a runtime folder still finds this instance through the address beside the lock.
    handsOver(QStringLiteral("test.app"), data.path(), dir.path(), "zorvant://invite/y");
  }
  // Nothing was put where another user could have taken the name first.
  EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
            QStringList{QStringLiteral("link")});
  // These folders were refused as runtime folders, so not even a leftover file may appear in them
  // or behind the link.
  EXPECT_TRUE(QDir(readable.path()).isEmpty());
  EXPECT_TRUE(QDir(target.path()).isEmpty());
  // A runtime folder that is the user's and 0700 is the only kind that counts.
  EXPECT_FALSE(SingleInstance::isPrivateFolder(shared.path()));
  EXPECT_TRUE(SingleInstance::isPrivateFolder(dir.path()));
  EXPECT_FALSE(SingleInstance::isPrivateFolder(QString()));
  EXPECT_FALSE(SingleInstance::isPrivateFolder(QStringLiteral("relative")));
  EXPECT_FALSE(SingleInstance::isPrivateFolder(dir.path() + QStringLiteral("/missing")));
}

TEST_F(SingleInstanceTest, ADataFolderTooDeepForASocketNameRunsAlone) {
  // The last folder name takes 100 bytes, "/instance/" 10, the key 16 and ".sock" 5: 131 in all,
  // past the 108 a socket address holds even before the temporary folder's own path is added.
  const QString deep = dir.path() + QLatin1Char('/') + QString(100, QLatin1Char('d'));
  ASSERT_TRUE(QDir().mkpath(deep));
  SingleInstance first(QStringLiteral("test.app"), deep, QString());
  EXPECT_EQ(first.start({{"zorvant"}, "/"}), SingleInstance::Role::Alone);
  SingleInstance second(QStringLiteral("test.app"), deep, QString());
  // The first instance still holds the lock and has written an empty address. That tells this
  // start there is nothing to reach, so it returns at once instead of retrying for two seconds.
  EXPECT_EQ(second.start({{"zorvant"}, "/"}), SingleInstance::Role::Alone);
}

TEST_F(SingleInstanceTest, AnAddressOutsideAPrivateFolderIsNeverDialled) {
  SingleInstance first(QStringLiteral("test.app"), dir.path(), dir.path());
  ASSERT_EQ(first.start({{"zorvant"}, "/"}), SingleInstance::Role::Primary);
  // A listener in a shared folder, named in the address file: a second start must not hand itself to it.
  QTemporaryDir shared;
  QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeOther);
  QLocalServer planted;
  ASSERT_TRUE(planted.listen(shared.path() + QStringLiteral("/planted.sock")));
  // Replaces the address the first instance wrote, while that instance keeps the lock, so the
  // second start has to read this one.
  QFile address(first.addressFileName());
  ASSERT_TRUE(address.open(QIODevice::WriteOnly | QIODevice::Truncate));
  address.write(planted.fullServerName().toUtf8());
  address.close();
  SingleInstance second(QStringLiteral("test.app"), dir.path(), dir.path());
  EXPECT_EQ(second.start({{"zorvant", "zorvant://secret"}, "/"}), SingleInstance::Role::Alone);
  QCoreApplication::processEvents();
  // Nothing here accepts from this listener, so a connection made by the second start would still
  // be pending.
  EXPECT_FALSE(planted.hasPendingConnections());
}

// Child side of the stale-lock test: becomes the instance, says so and waits to be killed.
TEST(SingleInstanceChild, HoldUntilKilled) {
  const QString folder = qEnvironmentVariable("ZORVANT_SI_HOLD_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as a child of AStaleLockOfAKilledInstanceIsTakenOver";
  app();
  SingleInstance instance(QStringLiteral("test.stale"), folder, folder);
  // Printed as a number: Primary is the first value of Role, so the parent waits for "role=0".
  std::printf("role=%d\n", static_cast<int>(instance.start({{"child"}, "/"})));
  // Output to a pipe is buffered, and a killed process never writes its buffer out; without the
  // flush the parent would wait in vain.
  std::fflush(stdout);
  // The condition never holds, so the child stays until it is killed, or for the guard's 20
  // seconds if the parent is gone.
  spinUntil([] { return false; });
}

TEST_F(SingleInstanceTest, AStaleLockOfAKilledInstanceIsTakenOver) {
  QProcess holder;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ZORVANT_SI_HOLD_DIR"), dir.path());
  holder.setProcessEnvironment(env);
  // The link leads to the running test binary, so the child has the same code wherever the build
  // put it.
  holder.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
               {QStringLiteral("--gtest_filter=SingleInstanceChild.HoldUntilKilled")});
  QByteArray said;
  ASSERT_TRUE(spinUntil([&] {
    holder.waitForReadyRead(50);
    said += holder.readAllStandardOutput();
    // A child that ended early stops the wait too; the check of its state below then fails at once
    // instead of after the full 20 seconds.
    return said.contains("role=0") || holder.state() == QProcess::NotRunning;
  }));
  ASSERT_EQ(holder.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
  // Also collects the dead child: until then its process id still exists, and its lock could pass
  // for a held one.
  ASSERT_TRUE(holder.waitForFinished(10000));

  // Its lock, socket file and address are left behind; the next start becomes the instance all the same.
  const auto next = running(QStringLiteral("test.stale"), dir.path(), dir.path());
  handsOver(QStringLiteral("test.stale"), dir.path(), dir.path(), "zorvant://after");
}

// Child side of the race below: becomes the instance or forwards, and says which.
TEST(SingleInstanceChild, Run) {
  const QString folder = qEnvironmentVariable("ZORVANT_SI_CHILD_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as a child of TwoFirstStarts";
  app();
  // Without ZORVANT_SI_CHILD_RUNTIME the runtime folder is the data folder; "none" stands for unset.
  const QString runtime = qEnvironmentVariable("ZORVANT_SI_CHILD_RUNTIME", folder);
  SingleInstance instance(QStringLiteral("test.race"), folder, runtime == QStringLiteral("none") ? QString() : runtime);
  bool got = false;
  instance.setHandler([&](const SecondStart&) { got = true; });
  const auto role = instance.start({{"child", "zorvant://race"}, "/"});
  // In the order of Role's values, since the role is used as the index.
  const char* names[] = {"primary", "forwarded", "alone"};
  std::printf("role=%s\n", names[static_cast<int>(role)]);
  std::fflush(stdout);
  if (role == SingleInstance::Role::Primary) {
    // The winner stays until the other start has reached it. If it left earlier, the lock would be
    // free again and the other child could become primary as well.
    ASSERT_TRUE(spinUntil([&] { return got; }));
    std::printf("received\n");
    std::fflush(stdout);
  }
}

class TwoFirstStarts : public SingleInstanceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TwoFirstStarts, LeaveOneInstance) {
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ZORVANT_SI_CHILD_DIR"), dir.path());
  env.insert(QStringLiteral("ZORVANT_SI_CHILD_RUNTIME"),
             QString::fromLatin1(GetParam()) == QStringLiteral("private") ? dir.path() : QStringLiteral("none"));
  QProcess a, b;
  for (QProcess* p : {&a, &b}) {
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
  }
  const QStringList args{QStringLiteral("--gtest_filter=SingleInstanceChild.Run")};
  // Neither start waits for the other, so either child may win the lock. The loser keeps retrying
  // while the winner has not yet written its address.
  a.start(self, args);
  b.start(self, args);
  // Longer than the 20 seconds a primary child waits for its message, so a failed handover shows
  // up in the child's own output.
  ASSERT_TRUE(a.waitForFinished(30000));
  ASSERT_TRUE(b.waitForFinished(30000));
  // The outputs are joined because it is open which child wins; the counts below ask only that
  // each role occurs once.
  const QString out = QString::fromUtf8(a.readAll() + b.readAll());
  EXPECT_EQ(out.count(QStringLiteral("role=primary")), 1) << out.toStdString();
  EXPECT_EQ(out.count(QStringLiteral("role=forwarded")), 1) << out.toStdString();
  EXPECT_EQ(out.count(QStringLiteral("received")), 1) << out.toStdString();
  EXPECT_EQ(a.exitCode(), 0);
  EXPECT_EQ(b.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolder, TwoFirstStarts, ::testing::Values("private", "none"),
                         [](const auto& info) { return std::string(info.param); });

// Child side of the flood test: holds `count` connections to the socket open, opening again each
// that the instance closes, until killed.
TEST(SingleInstanceChild, Flood) {
  const QByteArray path = qgetenv("ZORVANT_SI_FLOOD");
  if (path.isEmpty()) GTEST_SKIP() << "runs only as a child of ARealSecondStartGetsThroughAFlood";
  // More than the 32 connections an instance keeps, the four it allows one process and the 150
  // files the parent leaves itself.
  constexpr int kCount = 500;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds, so the zero from the initialiser still ends
  // the path.
  std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
  // The result of the connect goes unchecked: a socket that failed to connect is reported by poll
  // as hung up, and the loop below replaces it.
  const auto open = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
  };
  std::vector<pollfd> fds(kCount);
  for (auto& p : fds) p = {open(), POLLIN, 0};
  std::printf("flooding\n");
  std::fflush(stdout);
  for (;;) {
    ::poll(fds.data(), fds.size(), 20);
    for (auto& p : fds) {
      char byte;
      // A read of zero bytes means that the instance closed this connection; the place is filled
      // again at once to keep up the pressure.
      if ((p.revents & (POLLHUP | POLLERR)) || ((p.revents & POLLIN) && ::read(p.fd, &byte, 1) <= 0)) {
        ::close(p.fd);
        p = {open(), POLLIN, 0};
      }
    }
  }
}

// Child side of a second start on the folders the environment names; says its role.
TEST(SingleInstanceChild, SecondStart) {
  const QString folder = qEnvironmentVariable("ZORVANT_SI_SECOND_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as a child of the single-instance tests";
  app();
  SingleInstance instance(QStringLiteral("test.app"), folder, qEnvironmentVariable("ZORVANT_SI_SECOND_RUNTIME"));
  const char* names[] = {"primary", "forwarded", "alone"};
  std::printf("role=%s\n", names[static_cast<int>(instance.start({{"child", "zorvant://second"}, "/"}))]);
  std::fflush(stdout);
}

/** Starts the test binary on one child test with `env` added. */
void startChild(QProcess& child, const char* test, const std::map<QString, QString>& env) {
  auto environment = QProcessEnvironment::systemEnvironment();
  // Added to the inherited environment, not in place of it, so the child keeps whatever settings
  // this process needed to run.
  for (const auto& [key, value] : env) environment.insert(key, value);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
              {QStringLiteral("--gtest_filter=SingleInstanceChild.") + QString::fromLatin1(test)});
}

TEST_F(SingleInstanceTest, ARealSecondStartGetsThroughAFloodOfHeldConnections) {
  const auto first = running(QStringLiteral("test.app"), dir.path(), dir.path());
  // A program holds many files of its own (the web engine hundreds): this one is left 150 to spare,
  // fewer than the flood would take.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  // Counts the descriptors open right now, including the one that reads this folder, so the limit
  // follows the real state of the process.
  const auto openFiles = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(openFiles) + 150);
  QProcess flood;
  startChild(flood, "Flood", {{QStringLiteral("ZORVANT_SI_FLOOD"), first->serverName()}});
  ASSERT_TRUE(flood.waitForStarted());
  // Lowered only after the flood has started, because a child inherits the limit of its parent and
  // could not open its 500 sockets under this one.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  QByteArray said;
  ASSERT_TRUE(spinUntil([&] {
    said += flood.readAll();
    return said.contains("flooding") || flood.state() == QProcess::NotRunning;
  }));
  // Let the flood fill every place the instance has to give.
  spinUntil([deadline = QDeadlineTimer(1500)] { return deadline.hasExpired(); });

  // A process of its own, so that it is counted under its own process id and not against the four
  // places the flood holds.
  QProcess second;
  startChild(second, "SecondStart",
             {{QStringLiteral("ZORVANT_SI_SECOND_DIR"), dir.path()},
              {QStringLiteral("ZORVANT_SI_SECOND_RUNTIME"), dir.path()}});
  // Waits for both events, since the child may end before this process has read its message. The
  // checks come after the flood is killed and the limit restored, so a failure leaves neither
  // behind.
  const bool arrived = spinUntil([&] {
    return second.state() == QProcess::NotRunning &&
           std::any_of(received.begin(), received.end(),
                       [](const SecondStart& s) { return s.args.back() == "zorvant://second"; });
  });
  ::kill(static_cast<pid_t>(flood.processId()), SIGKILL);
  flood.waitForFinished(5000);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  const QString out = QString::fromUtf8(second.readAll());
  EXPECT_TRUE(out.contains(QStringLiteral("role=forwarded"))) << out.toStdString();
  EXPECT_TRUE(arrived);
}

}  // namespace
}  // namespace zorvant::framework
