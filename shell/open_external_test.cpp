/*
 * Checks how an address travels from a page to the desktop's opener program. The first tests cover
 * the prefix check and openExternal's refusal, with a fake opener in place of a real one. The
 * later ones run SpawnOpener against small shell scripts written for the occasion, so they need a
 * Unix system with /bin/sh. Throughout, an empty optional means the address was handed on, and a
 * text is the error to show.
 */
#include "shell/open_external.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace zorvant::shell {
namespace {

TEST(OpenExternal, AcceptsOnlyTheTwoPrefixesByteForByte) {
  const std::pair<const char*, bool> cases[] = {
      {"https://", true},
      {"http://", true},
      {"https://example.org/path?q=1#f", true},
      {"http://пример.рф/ путь с пробелами", true},
      {"https://\n\"$(rm -rf ~)\"", true},  // passed on as one argument, never through a shell
      {"HTTPS://example.org", false},
      {"Http://example.org", false},
      {" https://example.org", false},
      {"\thttp://example.org", false},
      {"ftp://example.org", false},
      {"mailto:a@b.c", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:/example.org", false},
      {"https:", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    // All cases share one expectation, so the trace is what names the failing address.
    SCOPED_TRACE(url);
    EXPECT_EQ(isAllowedExternalUrl(url), allowed);
  }
}

// Stands in for the system: it records what it was given and reports success, so a refusal shows
// as a call count still at 0.
class CountingOpener : public ExternalOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    last = url;
    ++calls;
    return std::nullopt;
  }
  std::string last;
  int calls = 0;
};

TEST(OpenExternal, RefusedAddressesNeverReachTheSystem) {
  CountingOpener opener;
  EXPECT_EQ(openExternal("mailto:x@y", opener), std::string(kExternalUrlRefused));
  EXPECT_EQ(opener.calls, 0);
  // The accepted address must arrive unchanged, with its blank and Cyrillic letters neither
  // encoded nor trimmed.
  EXPECT_EQ(openExternal("https:// пробел", opener), std::nullopt);
  EXPECT_EQ(opener.last, "https:// пробел");
}

TEST(SpawnOpener, ReportsTheSystemErrorWhenTheOpenerCannotStart) {
  // No file has this path, so starting it fails with ENOENT, which is 2 on Linux. The answer comes
  // from the failed start, not from an exit code.
  SpawnOpener opener("/nonexistent/zorvant-opener");
  EXPECT_EQ(opener.open("https://example.org"), "No such file or directory (os error 2)");
}

TEST(SpawnOpener, PassesTheAddressAsOneArgument) {
  // sh -c 'script' argv0 $1: the script writes its one argument, so the address arrives intact.
  const std::string out = ::testing::TempDir() + "opener-arg";
  // A file left by an earlier run would end the polling below at once, with text this opener did
  // not write.
  std::remove(out.c_str());
  const std::string script = "/tmp/zorvant-opener-test.sh";
  {
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The doubled percent signs leave plain %s for the script's own printf. It writes the argument
    // count before the address, so an address split at its blanks would show a number other than
    // 1.
    std::fprintf(f, "#!/bin/sh\nprintf '%%s|%%s' \"$#\" \"$1\" > '%s.tmp' && mv '%s.tmp' '%s'\n", out.c_str(),
                 out.c_str(), out.c_str());
    // The script must be closed before it is started: Linux refuses to execute a file that is
    // still open for writing.
    std::fclose(f);
    chmod(script.c_str(), 0700);
  }
  SpawnOpener opener(script);
  // Every piece here means something to a shell: were the address evaluated, touch would create
  // the file that the last expectation looks for.
  const std::string url = "https://x/$(touch /tmp/zorvant-pwned) ; `id` 'q'";
  ASSERT_EQ(opener.open(url), std::nullopt);
  std::string got;
  // The opener runs detached; its output file appears once it is done (renamed into place).
  for (int i = 0; i < 500 && got.empty(); ++i) {
    if (FILE* f = std::fopen(out.c_str(), "r")) {
      char buf[256] = {};
      got.assign(buf, std::fread(buf, 1, sizeof buf, f));
      std::fclose(f);
    } else {
      // 500 rounds of 10 ms give the opener about five seconds before the comparison fails on an
      // empty text.
      usleep(10000);
    }
  }
  EXPECT_EQ(got, "1|" + url);
  EXPECT_NE(access("/tmp/zorvant-pwned", F_OK), 0);
}

TEST(SpawnOpener, TheOpenersEndIsItsAnswer) {
  // A wait status keeps the exit code in its second byte and the ending signal in the low bits: 3
  // << 8 is exit code 3, while a bare SIGKILL is death by signal 9. Codes 3 and 4 have their own
  // wording; 1 and 2 get the general one.
  struct Case {
    int status;  // as waitpid gives it
    std::optional<std::string> answer;
  };
  for (const Case& c : {
           Case{0, std::nullopt},
           Case{3 << 8, "xdg-open: нет программы для этого адреса (код 3)"},
           Case{4 << 8, "xdg-open: не удалось открыть адрес (код 4)"},
           Case{1 << 8, "xdg-open завершился с кодом 1"},
           Case{2 << 8, "xdg-open завершился с кодом 2"},
           Case{SIGKILL, "xdg-open прерван сигналом 9"},
       }) {
    EXPECT_EQ(openerFailure("xdg-open", c.status), c.answer) << c.status;
  }
}

// A shell script as the opener: it answers with `code` after `pause`.
std::string scriptOpener(const std::string& name, int code, const char* pause = "0") {
  // Each caller passes its own name, so a script still sleeping is not overwritten by the next
  // one.
  const std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "#!/bin/sh\nsleep %s\nexit %d\n", pause, code);
  std::fclose(f);
  chmod(path.c_str(), 0700);
  return path;
}

// The slow script would exit with 4 after five seconds, but its opener waits only 200 ms, so that
// failure goes unreported.
TEST(SpawnOpener, WaitsForTheOpenerAndReportsItsFailure) {
  const std::string none = scriptOpener("opener-3.sh", 3);
  EXPECT_EQ(SpawnOpener(none).open("https://example.org"), none + ": нет программы для этого адреса (код 3)");
  EXPECT_EQ(SpawnOpener(scriptOpener("opener-0.sh", 0, "0.2")).open("https://example.org"), std::nullopt);
  // An opener that is still busy once the wait is over has handed the address on.
  EXPECT_EQ(SpawnOpener(scriptOpener("opener-slow.sh", 4, "5"), std::chrono::milliseconds(200)).open("https://x"),
            std::nullopt);
}

}  // namespace
}  // namespace zorvant::shell
