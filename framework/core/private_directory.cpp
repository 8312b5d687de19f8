/*
 * Chooses a per-application folder from the environment and makes sure it belongs to this user
 * alone. ensurePrivateDirectory creates first and inspects afterwards, so a new folder and an
 * existing one pass the same checks. Failures return nullopt and fill the error text when the
 * caller supplied a string.
 */
#include "framework/core/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace zorvant::framework {

namespace {

std::optional<std::filesystem::path> fail(std::string* error, std::string reason) {
  if (error != nullptr) {
    *error = std::move(reason);
  }
  return std::nullopt;
}

// Treats an unset, empty or relative value alike, as an empty string, so the caller moves on to
// its next choice.
std::string absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return {};
  }
  return value;
}

}  // namespace

std::optional<std::filesystem::path> ensurePrivateDirectory(const std::filesystem::path& dir, std::string* error) {
  if (dir.empty() || !dir.is_absolute()) {
    return fail(error, "not an absolute path: " + dir.string());
  }
  std::error_code ec;
  if (dir.has_parent_path()) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) {
      return fail(error, dir.parent_path().string() + ": " + ec.message());
    }
  }
  // EEXIST is no failure here: whatever already has the name is judged by the checks below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(error, dir.string() + ": " + std::strerror(errno));
  }
  // lstat, not stat: a symlink planted under our name must not redirect the frame elsewhere.
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) {
    return fail(error, dir.string() + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    return fail(error, dir.string() + ": not a directory");
  }
  if (info.st_uid != ::geteuid()) {
    return fail(error, dir.string() + ": owned by another user");
  }
  // The mask includes the setuid, setgid and sticky bits, so 02700 is reset just as 0755 is.
  // Ownership is checked first, so another user's folder is refused before any mode change.
  if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    return fail(error, dir.string() + ": " + std::strerror(errno));
  }
  return dir;
}

std::filesystem::path defaultPrivateDirectory(const std::string& appId) {
  if (const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty()) {
    return std::filesystem::path(runtime) / appId;
  }
  if (const std::string cache = absoluteEnv("XDG_CACHE_HOME"); !cache.empty()) {
    return std::filesystem::path(cache) / appId;
  }
  const std::string home = absoluteEnv("HOME");
  // Without a usable HOME the result is /.cache/<appId>.
  return std::filesystem::path(home.empty() ? std::string("/") : home) / ".cache" / appId;
}

}  // namespace zorvant::framework
