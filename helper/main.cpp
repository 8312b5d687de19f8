// Stand-in for the screen-share helper: reads its settings from the environment, answers "stop"
// and "height N" on standard input, prints one flushed line per event and ends at the end of its
// input. It joins no room and publishes nothing; it never prints LK_TOKEN.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace {

// An unset variable and an empty one look the same to the callers.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool flag(const char* name) { return env(name) == "1"; }

// The whole text must be a decimal number: "3" gives 3, while "3x" or an empty value gives the
// fallback.
long number(const char* name, long fallback) {
  const std::string text = env(name);
  if (text.empty()) {
    return fallback;
  }
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end != nullptr && *end == '\0' ? value : fallback;
}

void put(std::FILE* stream, const std::string& text) {
  // Written by length, so bytes that are not valid UTF-8 pass through unchanged.
  std::fwrite(text.data(), 1, text.size(), stream);
  // Output to a pipe is buffered in blocks; without the flush a reader would see events late, or
  // only at exit.
  std::fflush(stream);
}

void line(const std::string& text) { put(stdout, text + "\n"); }

bool isUnsigned32(const std::string& text) {
  // At most 10 digits are let through, so `stoull` can neither throw nor overflow. 4294967295
  // passes, 4294967296 has 10 digits too and fails the comparison below.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  return std::stoull(text) <= 0xffffffffULL;
}

// The tail goes out without a line end, which lets a test leave the last line unfinished.
[[noreturn]] void finish(int code) {
  put(stdout, env("ZORVANT_FAKE_HELPER_TAIL"));
  std::exit(code);
}

}  // namespace

int main() {
  line("zorvant-screenshare (заглушка): старт, публикация отключена");
  for (const char* name : {"LK_URL", "QLMW_KIND", "QLMW_ID", "QLMW_HEIGHT", "QLMW_MAX_HEIGHT", "QLMW_FPS", "QLMW_AUDIO",
                           "QLMW_DUMP_FRAME"}) {
    line(std::string("env ") + name + "=" + env(name));
  }
  // Whether a token came, never what it is.
  line(std::string("env LK_TOKEN ") + (env("LK_TOKEN").empty() ? "пуст" : "задан"));

  if (flag("ZORVANT_FAKE_HELPER_INVALID_UTF8")) {
    line("кадр \xff\xfe конец");
  }
  if (const std::string failure = env("ZORVANT_FAKE_HELPER_FAIL_LINE"); !failure.empty()) {
    put(flag("ZORVANT_FAKE_HELPER_FAIL_STDERR") ? stderr : stdout, failure + "\n");
  }
  // -1 stands for unset or unreadable. Zero counts as a code, so it also ends the run before any
  // input is read.
  if (const long code = number("ZORVANT_FAKE_HELPER_EXIT_CODE", -1); code >= 0) {
    finish(static_cast<int>(code));
  }

  const bool ignoreStop = flag("ZORVANT_FAKE_HELPER_IGNORE_STOP");
  const long stopDelayMs = number("ZORVANT_FAKE_HELPER_STOP_DELAY_MS", 0);
  std::string input;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, stdin) != nullptr) {
    input += chunk;
    // `fgets` returns at most 511 bytes at a time, so a longer line is joined from pieces until
    // its line end arrives. Text left without one at end of input is not treated as a command.
    if (input.empty() || input.back() != '\n') {
      continue;
    }
    input.pop_back();
    // Accepts CRLF line ends as well.
    if (!input.empty() && input.back() == '\r') {
      input.pop_back();
    }
    // Takes the line and leaves `input` empty, so each `continue` below starts the next line
    // afresh.
    const std::string command = std::exchange(input, std::string());
    if (command == "stop") {
      if (ignoreStop) {
        line("stop проигнорирован");
        continue;
      }
      if (stopDelayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stopDelayMs));
      }
      line("остановка по запросу");
      // Ends the process here; lines after "stop" stay unread.
      finish(0);
    }
    // 7 is the length of "height " with its blank, so "height 720" leaves "720". A bad number
    // falls through to the unknown-line answer.
    if (command.rfind("height ", 0) == 0 && isUnsigned32(command.substr(7))) {
      line("высота: " + command.substr(7));
      continue;
    }
    line("неизвестная строка: " + command);
  }
  line("ввод закрыт, выход");
  finish(0);
}
