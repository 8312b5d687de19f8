#include "shell/open_external.h"

#include <spawn.h>
#include <sys/wait.h>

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

std::optional<std::string> SpawnOpener::open(const std::string& url) {
  // An argument vector: the address reaches the opener as one argument, whatever it holds.
  std::vector<char*> argv{program_.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")";
  // The opener hands over to the browser and may outlive the call; it is reaped in the background.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace zorvant::shell
