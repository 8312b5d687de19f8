/*
 * Checks an address by its prefix and hands it to a separate opener program, turning that
 * program's end into an error text or nothing. openExternal is the gate: SpawnOpener::open does no
 * check of its own, so callers must come through it. open starts the child, polls it until a
 * deadline and passes its wait status to openerFailure.
 */
#include "shell/open_external.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace zorvant::shell {

bool isAllowedExternalUrl(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

std::string defaultOpenerProgram() {
  // Still started with an argument vector below: the override names a program, never a command line.
  const char* named = std::getenv("ZORVANT_OPENER");
  return named != nullptr && *named != '\0' ? std::string(named) : std::string("xdg-open");
}

std::optional<std::string> openExternal(const std::string& url, ExternalOpener& opener) {
  if (!isAllowedExternalUrl(url)) return std::string(kExternalUrlRefused);
  return opener.open(url);
}

std::optional<std::string> openerFailure(const std::string& program, int waitStatus) {
  // The order matters: WEXITSTATUS has a meaning only once WIFEXITED holds.
  if (WIFSIGNALED(waitStatus)) return program + " прерван сигналом " + std::to_string(WTERMSIG(waitStatus));
  if (!WIFEXITED(waitStatus)) return program + " завершился без кода";
  switch (const int code = WEXITSTATUS(waitStatus)) {
    case 0:
      return std::nullopt;
    case 3:
      return program + ": нет программы для этого адреса (код 3)";
    case 4:
      return program + ": не удалось открыть адрес (код 4)";
    default:
      return program + " завершился с кодом " + std::to_string(code);
  }
}

std::optional<std::string> SpawnOpener::open(const std::string& url) {
  // An argument vector: the address reaches the opener as one argument, whatever it holds.
  std::vector<char*> argv{program_.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself and does not report through errno.
  if (rc != 0) return std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")";
  const auto until = std::chrono::steady_clock::now() + wait_;
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the child runs. The deadline is tested after this call, so even a zero
    // wait polls once.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return openerFailure(program_, status);
    if (done < 0 && errno != EINTR) return std::nullopt;  // reaped elsewhere: nothing more to learn
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Without this wait the child would stay a zombie after it ends. Only the pid is captured, so
  // the thread may outlive the opener object.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace zorvant::shell
