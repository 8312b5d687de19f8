/*
 * Writes small /proc trees into a temporary directory, has ProcFsSource read them, and compares
 * the merged list and executableName with expected names and start times. The fixture's SetUp
 * writes the boot time first, process() then adds one directory per pid, and a test adds or
 * removes single files before anything is read. Two further tests hand literal strings straight to
 * the parsers and to lowerCase. The last one spawns a real process and looks it up in the live
 * /proc.
 */
#include "processes/running_processes.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

// POSIX leaves this declaration to the program; the spawn test passes it on as the child's
// environment.
extern char** environ;

namespace zorvant::processes {
namespace {

namespace fs = std::filesystem;

// Makes the comparison independent of list order. emplace keeps the first entry and reports a
// second one of the same name, so a failed merge shows up as a duplicate instead of being
// overwritten.
std::map<std::string, std::uint64_t> asMap(const std::vector<RunningProcess>& list) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& p : list) {
    EXPECT_TRUE(out.emplace(p.name, p.startTime).second) << "duplicate " << p.name;
  }
  return out;
}

// A stat line whose field 22 (start time in ticks) is the given value.
std::string statLine(int pid, const std::string& comm, std::uint64_t ticks) {
  std::string line = std::to_string(pid) + " (" + comm + ") S";
  // The pid, the name and the state are fields 1 to 3, so eighteen zeros fill 4 to 21 and the
  // ticks land in field 22.
  for (int field = 4; field <= 21; ++field) line += " 0";
  return line + " " + std::to_string(ticks) + " 1000 2000\n";
}

class FakeProc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep test processes that run at the same time out of each other's
    // trees.
    root = fs::path(::testing::TempDir()) /
           ("proc-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    // Start times are counted from this btime: at 100 ticks a second, 30000 ticks give 1700000000
    // + 300.
    write(root / "stat", "cpu  1 2 3\nbtime 1700000000\nprocesses 42\n");
    // An entry whose name is not a number; the exact map comparisons fail if it is listed as a
    // process.
    write(root / "self", "not a process");
  }
  void TearDown() override { fs::remove_all(root); }

  static void write(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }
  void process(int pid, const std::string& cmdline, const std::string& comm, std::optional<std::uint64_t> ticks) {
    const fs::path dir = root / std::to_string(pid);
    fs::create_directories(dir);
    write(dir / "cmdline", cmdline);
    write(dir / "comm", comm + "\n");
    // Without ticks no stat file exists, which stands for an unreadable start time. No exe link is
    // made here either, so a test that wants one adds it.
    if (ticks) write(dir / "stat", statLine(pid, comm, *ticks));
  }

  fs::path root;
};

// One process of a fake /proc: what its exe link points at (none: unreadable, as for another user's
// process), its cmdline and its comm; and the name the list and a window's program give it.
struct NameCase {
  std::optional<std::string> exe;
  std::string cmdline;
  std::string comm;
  std::string listed;  // lower-cased
  std::string program;
};

TEST_F(FakeProc, NamesComeFromTheExecutableElseCommNeverTheCommandLine) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes inside the literals. The listed name is valid UTF-8 in lower
  // case while the program name keeps its raw bytes: \xff\xfe is listed as two U+FFFD, one for
  // each bad byte.
  const std::vector<NameCase> cases{
      // Programs that rewrite their title put whole argument lists into cmdline, up to its first NUL.
      {std::nullopt, "chrome --type=renderer --token=x\0"s, "chrome", "chrome", "chrome"},
      {std::nullopt, "sshd: user@pts/0\0\0\0"s, "sshd", "sshd", "sshd"},
      {"/usr/lib/chromium/chromium", "/usr/lib/chromium/chromium --type=gpu-process --secret=1\0"s, "chromium",
       "chromium", "chromium"},
      {"/opt/Editor/editor-bin", "bash\0-c\0x"s, "bash", "editor-bin", "editor-bin"},
      {"/usr/lib/app/Old Tool (deleted)", "/usr/bin/old\0"s, "old", "old tool", "Old Tool"},
      {"/usr/bin/ПРОГРАММА", "x\0"s, "x", "программа", "ПРОГРАММА"},
      {"/usr/bin/\xff\xfe", "x\0"s, "x", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xff\xfe"},
      {std::nullopt, "/usr/bin/python3\0script.py\0"s, "python3", "python3", "python3"},
      {std::nullopt, ""s, "kworker/0:1", "kworker/0:1", "kworker/0:1"},
      {std::nullopt, "C:\\Games\\Witcher3.EXE\0-dx12\0"s, "Witcher3.EXE", "witcher3.exe", "Witcher3.EXE"},
  };
  int pid = 100;
  for (const auto& c : cases) {
    process(++pid, c.cmdline, c.comm, 100);
    // A symlink may point at nothing, so these targets need not exist; the text of the link
    // carries the name.
    if (c.exe) fs::create_symlink(*c.exe, root / std::to_string(pid) / "exe");
  }
  ProcFsSource source(root.string(), 100);
  std::map<std::string, std::uint64_t> expected;
  // 100 ticks at 100 a second is one second after btime. The listed names must differ from one
  // another, or two cases would merge into one entry.
  for (const auto& c : cases) expected[c.listed] = 1700000001;
  EXPECT_EQ(asMap(listRunningProcesses(source)), expected);
  // The pids are handed out again in the same order, so the counter has to restart at the same
  // value.
  pid = 100;
  for (const auto& c : cases) EXPECT_EQ(executableName(++pid, root.string()), c.program) << c.cmdline;
}

TEST_F(FakeProc, WithoutExecutableOrCommTheStatLineNamesIt) {
  using namespace std::string_literals;
  // Process 13 keeps its comm and loses only its cmdline; process 14 loses comm, which leaves the
  // name in the parentheses of its stat line. Pids 99 and 0 have no directory and give an empty
  // name.
  process(13, "x\0"s, "kworker/0:1", 1);
  fs::remove(root / "13" / "cmdline");
  process(14, "statonly --token=1\0"s, "statonly", 1);
  fs::remove(root / "14" / "comm");
  struct Case {
    std::uint32_t pid;
    const char* name;
  };
  for (const Case& c : {Case{13, "kworker/0:1"}, Case{14, "statonly"}, Case{99, ""}, Case{0, ""}})
    EXPECT_EQ(executableName(c.pid, root.string()), c.name) << c.pid;
}

TEST_F(FakeProc, OneEntryPerNameWithTheLatestStartAndZeroWhenUnknown) {
  using namespace std::string_literals;
  // The latest start sits in the middle, so keeping merely the first or the last entry would fail:
  // 30000 ticks give 1700000300.
  process(10, "/opt/game/Game.exe\0"s, "Game.exe", 10000);
  process(11, "/opt/game/game.exe\0"s, "game.exe", 30000);
  process(12, "/opt/game/GAME.EXE\0"s, "GAME.EXE", 20000);
  process(13, "/usr/bin/hidden\0"s, "hidden", std::nullopt);  // stat unreadable
  process(14, "/usr/bin/hidden\0"s, "hidden", std::nullopt);
  ProcFsSource source(root.string(), 100);
  EXPECT_EQ(asMap(listRunningProcesses(source)),
            (std::map<std::string, std::uint64_t>{{"game.exe", 1700000300}, {"hidden", 0}}));
}

TEST_F(FakeProc, AMissingBootTimeMakesEveryStartUnknown) {
  using namespace std::string_literals;
  // Replaces the fixture's stat with one that has no btime; 500 ticks since an unknown boot cannot
  // be dated, so the start becomes 0.
  write(root / "stat", "cpu 1\n");
  process(20, "/bin/a\0"s, "a", 500);
  ProcFsSource source(root.string(), 100);
  EXPECT_EQ(asMap(listRunningProcesses(source)), (std::map<std::string, std::uint64_t>{{"a", 0}}));
}

TEST(StatParsing, ReadsFieldTwentyTwoBehindTheLastParenthesis) {
  // 250 ticks at 100 a second make 2 whole seconds, hence 1002, and 99 ticks make 0. The name
  // holds a ')' of its own, so fields are counted from the last one.
  EXPECT_EQ(startTimeFromStat(statLine(7, "a) (b c", 250), 1000, 100), 1002u);
  EXPECT_EQ(startTimeFromStat(statLine(7, "plain", 99), 1000, 100), 1000u);
  EXPECT_EQ(startTimeFromStat("7 (x) S 1 2 3", 1000, 100), std::nullopt);
  EXPECT_EQ(startTimeFromStat("garbage", 1000, 100), std::nullopt);
  EXPECT_EQ(commFromStat(statLine(7, "a) (b", 1)), "a) (b");
  EXPECT_EQ(nameFromExecutablePath("/opt/a b/c.exe (deleted)"), "c.exe");
  EXPECT_EQ(nameFromExecutablePath("/usr/bin/"), "");
}

TEST(LowerCase, FollowsTheFullUnicodeRules) {
  EXPECT_EQ(lowerCase("ABC.EXE"), "abc.exe");
  EXPECT_EQ(lowerCase("ЗОРВАНТ"), "зорвант");
  // The expected text comes from Qt, which ties lowerCase to Qt's treatment of a sigma at the end
  // of a word.
  EXPECT_EQ(lowerCase("ΣΊΣΥΦΟΣ"), QString::fromUtf8("ΣΊΣΥΦΟΣ").toLower().toStdString());
  // 0xC3 opens a two-byte sequence that never ends, so one U+FFFD replaces it.
  EXPECT_EQ(lowerCase("\xC3"), "\xEF\xBF\xBD");
}

TEST(LiveProc, ListsAProcessByItsExecutableWhateverItsCommandLineSays) {
  // sleep started with argv[0] set to a path and a token: the list names it "sleep" and shows no argument.
  const std::string name = "Zorvant-Test-" + std::to_string(getpid());
  std::string argv0 = "/some/dir/" + name + " --token=secret";
  // The sleep ends by itself after 30 seconds should the test stop before the kill.
  std::string seconds = "30";
  char* argv[] = {argv0.data(), seconds.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
  // posix_spawn returns after the exec, so the new cmdline is in place.
  ProcFsSource source;
  // Both lookups must come before the kill, while the process still has its /proc entry.
  const auto list = listRunningProcesses(source);
  const std::string program = executableName(static_cast<std::uint32_t>(pid));
  kill(pid, SIGKILL);
  // Reaps the child before the assertions, so a failing one leaves neither a running sleep nor a
  // zombie.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(program, "sleep");
  const auto got = asMap(list);
  const auto it = got.find("sleep");
  ASSERT_NE(it, got.end());
  const auto now = static_cast<std::uint64_t>(time(nullptr));
  // Other sleep processes may share the entry, but the latest start is kept. Whole-second rounding
  // can shift it, so one second ahead and five behind are allowed.
  EXPECT_LE(it->second, now + 1);
  EXPECT_GE(it->second + 5, now);
  for (const auto& [listed, start] : got) {
    EXPECT_EQ(listed.find("token"), std::string::npos) << listed;
    EXPECT_EQ(listed.find(lowerCase(name)), std::string::npos) << listed;
  }
}

}  // namespace
}  // namespace zorvant::processes
