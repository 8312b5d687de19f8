// The screen-share state driven against the real stand-in helper.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "capture/private_directory.h"
#include "capture/screen_share.h"

namespace zorvant::capture {
namespace {

// The helper threads need an application object; gtest runs every test on the main thread.
QCoreApplication& app() {
  // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these must be
  // static like the instance itself.
  static int argc = 1;
  static char name[] = "zorvant_screen_share_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// A missing file reads as empty text, which lets the tests poll for a log that the helper's reader
// has not created yet.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts matches that do not overlap. The needle must not be empty, or the search would never move
// on.
std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

/** Waits (without asserting on time) until the predicate holds; false after a generous deadline. */
template <typename Predicate>
bool eventually(Predicate predicate) {
  // 1000 rounds of 10 ms give about ten seconds, well above the 1.5 s grace period that some tests
  // have to sit out. One last check follows the final sleep.
  for (int i = 0; i < 1000; ++i) {
    if (predicate()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return predicate();
}

// Points file descriptor 2 at a file for the length of a test, so that what the state writes to
// standard error can be compared with its log. Tests set their switches first, then call state(),
// then start().
class ScreenShareTest : public ::testing::Test {
 protected:
  ScreenShareTest() {
    app();
    // Text still buffered belongs to the real standard error and must leave before the descriptor
    // changes.
    std::fflush(stderr);
    savedStderr_ = ::dup(2);
    const int file = ::open(stderrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
  }
  ~ScreenShareTest() override {
    // Ends the helper thread first. It may still write to the redirected stream or call the
    // emitter, which uses mutex_ and events_, and those members would otherwise be destroyed
    // before state_.
    state_.reset();
    std::fflush(stderr);
    ::dup2(savedStderr_, 2);
    ::close(savedStderr_);
    // The environment belongs to the whole process, so a switch left set would reach the helpers
    // of later tests.
    for (const char* name : switches_) {
      ::unsetenv(name);
    }
  }

  // Must be called before start(), which copies the process environment for the helper at that
  // moment. Only the pointer of the name is kept, so pass a literal.
  void setSwitch(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
    switches_.push_back(name);
  }

  // Replaces any earlier state, which also ends its helpers. The reference is valid until the next
  // call.
  ScreenShareState& state(std::filesystem::path helper = ZORVANT_HELPER_PATH) {
    ScreenShareOptions options;
    options.helperProgram = std::move(helper);
    options.logDirectory = root() / "data" / "ru.zorvantchat.client" / "logs";  // created by the reader
    options.frameDirectory = frameFolder();
    state_ = std::make_unique<ScreenShareState>(options);
    return *state_;
  }

  std::optional<std::string> start(ScreenShareArgs args = defaultArgs()) {
    // The emitter runs on the screen-share thread while the test reads on the main one, hence the
    // lock here and in events().
    return startNativeScreenShare(*state_, args, [this](const std::string& event, const nlohmann::json& payload) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(event, payload);
    });
  }

  static ScreenShareArgs defaultArgs() {
    // The id is the largest 32-bit unsigned value, so a signed conversion on the way to the helper
    // would show up as -1.
    return ScreenShareArgs{"wss://media.example/rtc", "tok-secret-123", "window", 4294967295u, 0, 1080, 30, true};
  }

  std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }
  std::filesystem::path frameFolder() const { return root() / "private"; }
  std::filesystem::path stderrPath() const { return root() / "stderr.txt"; }
  std::string log() const { return readAll(root() / "data" / "ru.zorvantchat.client" / "logs" / "screenshare.log"); }
  // Flushes first, because the text is read back from the file and not from the stream.
  std::string errors() const {
    std::fflush(stderr);
    return readAll(stderrPath());
  }
  // Output arrives asynchronously, so this polls until the text occurs at least the given number
  // of times. Checks for absence use count() instead, after a line known to come later.
  bool logHas(const std::string& text, std::size_t times = 1) const {
    return eventually([&] { return count(log(), text) >= times; });
  }
  std::vector<std::pair<std::string, nlohmann::json>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Declared before state_, so the folder is removed only after the state that logs into it is
  // gone.
  QTemporaryDir dir_;
  std::unique_ptr<ScreenShareState> state_;

 private:
  int savedStderr_ = -1;
  std::vector<const char*> switches_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

TEST_F(ScreenShareTest, StartPassesTheEnvironmentHeightReachesTheHelperAndStopEndsIt) {
  ScreenShareState& s = state();
  EXPECT_EQ(start(), std::nullopt);
  EXPECT_TRUE(s.hasHelper());
  const std::string frame = (frameFolder() / "zorvant-wgc-frame.png").string();
  for (const std::string& line : std::vector<std::string>{
           "env LK_URL=wss://media.example/rtc\n", "env QLMW_KIND=window\n", "env QLMW_ID=4294967295\n",
           "env QLMW_HEIGHT=0\n", "env QLMW_MAX_HEIGHT=1080\n", "env QLMW_FPS=30\n", "env QLMW_AUDIO=1\n",
           "env QLMW_DUMP_FRAME=" + frame + "\n", "env LK_TOKEN задан\n"}) {
    EXPECT_TRUE(logHas(line)) << line;
  }
  struct stat info {};
  ASSERT_EQ(::stat(frameFolder().c_str(), &info), 0);
  // The mask 07777 includes the set-id and sticky bits, so the comparison proves that those are
  // clear too.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(frame)) << "the shell never writes the frame";

  setNativeScreenHeight(s, 720);
  EXPECT_TRUE(logHas("высота: 720\n"));
  EXPECT_EQ(count(log(), "неизвестная строка"), 0u) << "nothing but the height line was written";

  stopNativeScreenShare(s);
  // True at once, although the helper may still be running: stopping takes the id out before the
  // request is even sent.
  EXPECT_FALSE(s.hasHelper());
  EXPECT_TRUE(logHas("остановка по запросу\n"));
  EXPECT_TRUE(logHas("процесс завершился, код: Some(0)\n"));

  // Every line is on standard error as well, each behind the prefix, and nothing more.
  const std::string err = errors();
  EXPECT_NE(err.find("[screenshare] env QLMW_ID=4294967295\n"), std::string::npos);
  EXPECT_NE(err.find("[screenshare] процесс завершился, код: Some(0)\n"), std::string::npos);
  // Each recorded line has one prefix on standard error and one line end in the log. Equal counts
  // therefore show that nothing was written to just one of them, provided no line lacks its end.
  EXPECT_EQ(count(err, "[screenshare] "), count(log(), "\n"));
  EXPECT_TRUE(events().empty());

  // Without a helper both commands do nothing.
  setNativeScreenHeight(s, 480);
  stopNativeScreenShare(s);
  EXPECT_FALSE(s.hasHelper());
}

TEST_F(ScreenShareTest, SecondStartStopsTheFirstHelper) {
  ScreenShareState& s = state();
  ASSERT_EQ(start(), std::nullopt);
  // Makes sure the first helper is up and its output is being read before the second start
  // displaces it.
  ASSERT_TRUE(logHas("env QLMW_AUDIO=1\n"));
  ScreenShareArgs second = defaultArgs();
  second.audio = false;
  second.kind = "screen";
  ASSERT_EQ(start(second), std::nullopt);
  EXPECT_TRUE(logHas("env QLMW_AUDIO=0\n"));
  EXPECT_TRUE(logHas("остановка по запросу\n"));
  EXPECT_TRUE(logHas("процесс завершился, код: Some(0)\n"));
  EXPECT_TRUE(s.hasHelper());

  // The stored helper is the second one: it answers the height.
  setNativeScreenHeight(s, 1440);
  EXPECT_TRUE(logHas("высота: 1440\n"));
  stopNativeScreenShare(s);
  // Both helpers append to the same file, so the second normal exit brings the count to 2.
  EXPECT_TRUE(logHas("процесс завершился, код: Some(0)\n", 2));
}

TEST_F(ScreenShareTest, HelperThatIgnoresStopIsKilled) {
  setSwitch("ZORVANT_FAKE_HELPER_IGNORE_STOP", "1");
  ScreenShareState& s = state();
  ASSERT_EQ(start(), std::nullopt);
  stopNativeScreenShare(s);
  // Shows that the request did arrive, so the kill that follows is due to the helper ignoring it.
  EXPECT_TRUE(logHas("stop проигнорирован\n"));
  // Killed by a signal, so there is no exit code to report.
  EXPECT_TRUE(logHas("процесс завершился, код: None\n"));
  EXPECT_EQ(count(log(), "ввод закрыт"), 0u) << "ended by the kill, not by its input closing";
}

TEST_F(ScreenShareTest, SlowStopStillEndsOnItsOwn) {
  // 300 ms lies within the 1500 ms grace period, so the helper exits by itself with Some(0); a
  // kill would be logged as None.
  setSwitch("ZORVANT_FAKE_HELPER_STOP_DELAY_MS", "300");
  ScreenShareState& s = state();
  ASSERT_EQ(start(), std::nullopt);
  stopNativeScreenShare(s);
  EXPECT_FALSE(s.hasHelper()) << "stop returns at once";
  EXPECT_TRUE(logHas("процесс завершился, код: Some(0)\n"));
}

struct FailureCase {
  const char* name;
  std::string line;
  bool onStderr;
  // The expected event payload; nullopt means that the line must cause no event.
  std::optional<std::string> payload;
};

class ScreenShareFailureTest : public ScreenShareTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ScreenShareFailureTest, FailureLinesReachThePageTrimmed) {
  const FailureCase& c = GetParam();
  setSwitch("ZORVANT_FAKE_HELPER_FAIL_LINE", c.line);
  setSwitch("ZORVANT_FAKE_HELPER_FAIL_STDERR", c.onStderr ? "1" : "0");
  setSwitch("ZORVANT_FAKE_HELPER_EXIT_CODE", "2");
  state();
  ASSERT_EQ(start(), std::nullopt);
  // The termination line is recorded last, after both streams are drained and their events emitted
  // on the same thread. Once it is in the log, events() is complete and an empty list is proof.
  ASSERT_TRUE(logHas("процесс завершился, код: Some(2)\n"));
  // The log keeps the leading spaces and the carriage return; only the payload is trimmed.
  EXPECT_TRUE(logHas(c.line + "\n")) << "logged unchanged";
  const auto received = events();
  if (!c.payload) {
    EXPECT_TRUE(received.empty());
    return;
  }
  // One event per line, even when the line contains both markers.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, "zorvant://screenshare-failed");
  EXPECT_EQ(received[0].second, nlohmann::json(*c.payload));
}

// Covers trimming, a marker in mid-line on standard error, two markers in one line, and two lines
// that must stay silent.
INSTANTIATE_TEST_SUITE_P(Lines, ScreenShareFailureTest,
                         ::testing::Values(FailureCase{"capture_stopped_crlf", "  кадры: захват остановлен\r", false,
                                                       "кадры: захват остановлен"},
                                           FailureCase{"not_started_mid_line_on_stderr",
                                                       "helper: не стартовал, нет окна", true,
                                                       "helper: не стартовал, нет окна"},
                                           FailureCase{"both_markers_emit_once", "захват остановлен; не стартовал",
                                                       false, "захват остановлен; не стартовал"},
                                           FailureCase{"capitalised_is_no_marker", "Не стартовал", false, std::nullopt},
                                           FailureCase{"ordinary_line", "кадр 1920x1080", false, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each of the two invalid bytes turns into its own U+FFFD. The tail has no line end and none is
// added, so the termination text follows it directly in the log, and on standard error the next
// prefix lands in the middle of the line.
TEST_F(ScreenShareTest, InvalidBytesAndAnUnterminatedLastLineAreLoggedAsTheyCome) {
  setSwitch("ZORVANT_FAKE_HELPER_INVALID_UTF8", "1");
  setSwitch("ZORVANT_FAKE_HELPER_TAIL", "хвост без конца");
  setSwitch("ZORVANT_FAKE_HELPER_EXIT_CODE", "0");
  state();
  ASSERT_EQ(start(), std::nullopt);
  ASSERT_TRUE(logHas("процесс завершился"));
  const std::string text = log();
  EXPECT_NE(text.find("кадр \uFFFD\uFFFD конец\n"), std::string::npos);
  EXPECT_NE(text.find("\nхвост без концапроцесс завершился, код: Some(0)\n"), std::string::npos);
  EXPECT_NE(errors().find("[screenshare] хвост без конца[screenshare] процесс"), std::string::npos);
}

TEST_F(ScreenShareTest, TokenInAHelperLineNeverReachesTheLog) {
  // A failure line is used so that the token sits in text that takes the whole path through
  // logging and event.
  setSwitch("ZORVANT_FAKE_HELPER_FAIL_LINE", "не стартовал: wss://media.example/rtc?access_token=tok-secret-123");
  setSwitch("ZORVANT_FAKE_HELPER_EXIT_CODE", "1");
  state();
  ASSERT_EQ(start(), std::nullopt);
  ASSERT_TRUE(logHas("процесс завершился"));
  EXPECT_EQ(log().find("tok-secret-123"), std::string::npos);
  EXPECT_EQ(errors().find("tok-secret-123"), std::string::npos);
  // Proves that the line was logged with the token replaced, not merely left out.
  EXPECT_TRUE(logHas("access_token=***\n"));
}

TEST_F(ScreenShareTest, MissingHelperRejectsTheStartAfterStoppingTheOldOne) {
  // Starting through a link lets the test take the program away later without touching the real
  // helper.
  const auto link = root() / "bin" / "zorvant-screenshare";
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(ZORVANT_HELPER_PATH, link);
  ScreenShareState& s = state(link);
  ASSERT_EQ(start(), std::nullopt);
  ASSERT_TRUE(logHas("env QLMW_ID="));

  // The running helper is unaffected, since the link was needed only to start it; the next start
  // fails.
  std::filesystem::remove(link);
  const auto error = start();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("No such file or directory"), std::string::npos) << *error;
  // The old helper was given up before the failed start, so neither is stored.
  EXPECT_FALSE(s.hasHelper());
  // The old helper still receives its request although the new start failed.
  EXPECT_TRUE(logHas("остановка по запросу\n"));
  // With no stored helper both calls must return quietly.
  setNativeScreenHeight(s, 720);
  stopNativeScreenShare(s);
}

TEST(PrivateDirectoryTest, OnlyARealFolderOfThisUserWithMode0700) {
  QTemporaryDir dir;
  const std::filesystem::path root(dir.path().toStdString());
  struct stat info {};

  // Missing parent folders are expected to be created along with the last one.
  const auto created = ensurePrivateDirectory(root / "a" / "b" / "frames");
  ASSERT_TRUE(created.has_value());
  ASSERT_EQ(::stat(created->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  std::filesystem::create_directory(root / "open");
  // Opens the folder to everyone (0777); the call is expected to accept it and narrow it to 0700.
  std::filesystem::permissions(root / "open", std::filesystem::perms::all);
  ASSERT_TRUE(ensurePrivateDirectory(root / "open").has_value());
  ASSERT_EQ(::stat((root / "open").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // The target has just been accepted under its own name, so the refusal below can only come from
  // the link.
  std::filesystem::create_directory_symlink(root / "open", root / "planted");
  std::string error;
  EXPECT_FALSE(ensurePrivateDirectory(root / "planted", &error).has_value());
  EXPECT_NE(error.find("not a directory"), std::string::npos);

  // An existing plain file and a relative path must both be refused.
  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(ensurePrivateDirectory(root / "file").has_value());
  EXPECT_FALSE(ensurePrivateDirectory("relative/path").has_value());
}

}  // namespace
}  // namespace zorvant::capture
