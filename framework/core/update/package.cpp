#include "framework/core/update/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvant::framework::update {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kMaxMetaBytes = 1 << 20;  // long names and pax records
constexpr char kTooLarge[] = "пакет обновления слишком велик";
constexpr char kCancelled[] = "установка обновления прервана";
constexpr char kBadPax[] = "запись pax в архиве повреждена";

std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

/** Streams the decompressed bytes of one or more gzip members. */
class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> input, std::uint64_t limit, const CancelFlag* cancel)
      : limit_(limit), cancel_(cancel) {
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT32_MAX));
    ok_ = inflateInit2(&stream_, 15 + 16) == Z_OK;
  }
  ~Inflater() { inflateEnd(&stream_); }

  /** Reads up to n bytes; fewer only at the end of the data. Sets error() on damaged data. */
  std::size_t read(std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n && ok_ && !ended_) {
      if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
        fail(kCancelled);
        break;
      }
      // One byte past the budget at most: enough to tell a stream that ends there from one that goes on.
      const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(n - got, limit_ - produced_ + 1));
      stream_.next_out = out + got;
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT32_MAX));
      const uInt before = stream_.avail_out;
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      got += before - stream_.avail_out;
      produced_ += before - stream_.avail_out;
      if (produced_ > limit_) {
        fail(kTooLarge);
        break;
      }
      if (rc == Z_STREAM_END) {
        // Another member may follow; anything else after the data is not ours to read.
        if (stream_.avail_in >= 2 && stream_.next_in[0] == 0x1f && stream_.next_in[1] == 0x8b) inflateReset(&stream_);
        else ended_ = true;
      } else if (rc == Z_BUF_ERROR && stream_.avail_in == 0) {
        fail("архив обрывается");
      } else if (rc != Z_OK) {
        fail("архив повреждён (gzip)");
      }
    }
    return got;
  }
  /** Reads past what is left (the padding after the end of the archive) to the end of the compressed data. */
  bool finish() {
    std::array<std::uint8_t, 4096> scratch{};
    while (ok_ && !ended_) read(scratch.data(), scratch.size());
    return ok_;
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  void fail(std::string reason) {
    if (!ok_) return;
    error_ = std::move(reason);
    ok_ = false;
  }

  z_stream stream_{};
  std::uint64_t limit_;
  std::uint64_t produced_ = 0;
  const CancelFlag* cancel_;
  bool ok_ = false;
  bool ended_ = false;
  std::string error_ = "архив не читается (gzip)";
};

std::optional<std::uint64_t> octal(const std::uint8_t* field, std::size_t size) {
  if (field[0] & 0x80) {  // base-256, big-endian
    std::uint64_t v = 0;
    for (std::size_t i = 1; i < size; ++i) {
      if (v >> 56) return std::nullopt;
      v = (v << 8) | field[i];
    }
    return (field[0] & 0x40) ? std::nullopt : std::optional<std::uint64_t>(v);
  }
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < size && field[i] == ' ') ++i;
  bool any = false;
  for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (v >> 60) return std::nullopt;
    v = v * 8 + (field[i] - '0');
    any = true;
  }
  for (; i < size; ++i)
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  return any ? std::optional<std::uint64_t>(v) : std::optional<std::uint64_t>(0);
}

std::string cString(const std::uint8_t* field, std::size_t size) {
  const auto* end = std::find(field, field + size, 0);
  return std::string(reinterpret_cast<const char*>(field), end - field);
}

bool checksumHolds(const std::array<std::uint8_t, kBlock>& h) {
  const auto stored = octal(h.data() + 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  return sum == *stored;
}

/**
 * The entry's path as components inside the target, or why it is refused. Checked on the exact bytes
 * that reach the system calls: a name with a NUL (which would end it early there) or any other control
 * byte is refused whole.
 */
std::variant<std::vector<std::string>, std::string> safeComponents(std::string_view path) {
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return std::string("в имени записи архива есть управляющие символы");
  const std::string outside = "путь в архиве выходит за папку установки: " + std::string(path);
  if (path.empty() || path.front() == '/') return outside;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (part == "..") return outside;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

/** Opens (creating as needed) the folder of `parts[0..count)` below `root`, never through a link. */
std::variant<Fd, std::string> openDirs(int root, const std::vector<std::string>& parts, std::size_t count) {
  Fd dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!dir.ok()) return sysError("не открыть папку");
  for (std::size_t i = 0; i < count; ++i) {
    if (::mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
      return sysError("не создать папку " + parts[i]);
    Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) return sysError("не открыть папку " + parts[i]);
    dir = std::move(next);
  }
  return dir;
}

/** Reads `size` bytes of entry data (plus its padding) into memory, for names and pax records. */
std::optional<std::string> readMeta(Inflater& in, std::uint64_t size) {
  if (size > kMaxMetaBytes) return std::nullopt;
  const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
  std::string data(padded, '\0');
  if (in.read(reinterpret_cast<std::uint8_t*>(data.data()), padded) != padded) return std::nullopt;
  data.resize(size);
  return data;
}

/**
 * The "path" record of a pax header ("<length> <key>=<value>\n" records, the length counting the whole
 * record), if any; the reason when a record does not parse. `budget` counts records over the archive.
 */
std::variant<std::optional<std::string>, std::string> paxPath(std::string_view records, std::size_t& budget) {
  std::optional<std::string> path;
  while (!records.empty()) {
    if (budget == 0) return std::string("в архиве слишком много записей");
    --budget;
    const auto space = records.find(' ');
    if (space == 0 || space == std::string_view::npos) return std::string(kBadPax);
    // Digits only: no sign, no blank, nothing that a wrapping conversion would turn into a huge length.
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(records.data(), records.data() + space, length);
    if (ec != std::errc() || end != records.data() + space) return std::string(kBadPax);
    // The record holds at least its own length, the blank, "k=" and the newline, and ends inside the data.
    if (length < space + 4 || length > records.size()) return std::string(kBadPax);
    std::string_view record = records.substr(space + 1, static_cast<std::size_t>(length) - space - 1);
    if (record.back() != '\n') return std::string(kBadPax);
    record.remove_suffix(1);
    const auto equals = record.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::string(kBadPax);
    if (record.substr(0, equals) == "path") path = std::string(record.substr(equals + 1));
    records.remove_prefix(static_cast<std::size_t>(length));
  }
  return path;
}

/** A GNU long name: its data up to the closing NULs; a NUL inside stays, for the name check to refuse. */
std::string longNameOf(std::string data) {
  while (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

}  // namespace

UnpackLimits UnpackLimits::forArchive(std::size_t archiveBytes) {
  constexpr std::uint64_t kFloor = 1 << 20, kCeiling = 1 << 30;
  UnpackLimits limits;
  limits.maxBytes = std::clamp<std::uint64_t>(std::uint64_t(archiveBytes) * 4, kFloor, kCeiling);
  return limits;
}

std::optional<std::string> unpackTarGz(std::span<const std::uint8_t> archive, int dirFd, const CancelFlag* cancel) {
  return unpackTarGz(archive, dirFd, UnpackLimits::forArchive(archive.size()), cancel);
}

std::optional<std::string> unpackTarGz(std::span<const std::uint8_t> archive, int dirFd, const UnpackLimits& limits,
                                       const CancelFlag* cancel) {
  Inflater in(archive, limits.maxBytes, cancel);
  if (!in.ok()) return in.error();
  std::optional<std::string> longName;
  std::uint64_t total = 0;
  std::size_t entries = 0;
  std::size_t paxRecords = limits.maxPaxRecords;
  std::vector<std::uint8_t> buffer(1 << 16);
  const auto broken = [&in](const char* reason) { return in.ok() ? std::string(reason) : in.error(); };

  for (;;) {
    std::array<std::uint8_t, kBlock> h{};
    const std::size_t got = in.read(h.data(), kBlock);
    if (!in.ok()) return in.error();
    if (got == 0) break;  // the data ended at an entry boundary
    if (got != kBlock) return std::string("архив обрывается");
    if (std::all_of(h.begin(), h.end(), [](std::uint8_t b) { return b == 0; })) break;  // end of archive
    if (!checksumHolds(h)) return std::string("заголовок архива повреждён");
    if (++entries > limits.maxEntries) return std::string("в архиве слишком много записей");
    const auto size = octal(h.data() + 124, 12);
    if (!size) return std::string("заголовок архива повреждён");
    const char type = static_cast<char>(h[156]);

    if (type == 'L' || type == 'x') {
      auto meta = readMeta(in, *size);
      if (!meta) return broken("запись архива слишком длинная");
      if (type == 'L') {
        longName = longNameOf(std::move(*meta));
        continue;
      }
      auto path = paxPath(*meta, paxRecords);
      if (auto* error = std::get_if<std::string>(&path)) return *error;
      if (auto& value = std::get<std::optional<std::string>>(path)) longName = std::move(*value);
      continue;
    }
    if (type == 'g') {
      if (!readMeta(in, *size)) return broken("запись архива слишком длинная");
      continue;
    }

    std::string name;
    if (longName) {
      name = *longName;
      longName.reset();
    } else {
      name = cString(h.data(), 100);
      const std::string prefix = std::memcmp(h.data() + 257, "ustar", 5) == 0 ? cString(h.data() + 345, 155) : "";
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    const auto checked = safeComponents(name);
    if (auto* error = std::get_if<std::string>(&checked)) return *error;
    const auto& parts = std::get<std::vector<std::string>>(checked);

    if (type == '5') {
      if (parts.empty()) continue;  // the root itself
      auto dir = openDirs(dirFd, parts, parts.size());
      if (auto* error = std::get_if<std::string>(&dir)) return *error;
      continue;
    }
    if (type != '0' && type != '\0' && type != '7') return "в архиве запись не файл и не папка: " + name;
    if (parts.empty()) return "в архиве файл без имени";
    // Refused before a byte is written when the header alone names more than the archive may hold.
    total += std::min<std::uint64_t>(*size, limits.maxBytes + 1);
    if (total > limits.maxBytes) return std::string(kTooLarge);

    auto dir = openDirs(dirFd, parts, parts.size() - 1);
    if (auto* error = std::get_if<std::string>(&dir)) return *error;
    const auto mode = static_cast<mode_t>(octal(h.data() + 100, 8).value_or(0644) & 0777);
    Fd file(::openat(std::get<Fd>(dir).get(), parts.back().c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.ok()) return sysError("не создать файл " + name);
    std::uint64_t left = *size;
    while (left > 0) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (in.read(buffer.data(), chunk) != chunk) return broken("архив обрывается");
      for (std::size_t written = 0; written < chunk;) {
        const ssize_t n = ::write(file.get(), buffer.data() + written, chunk - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return sysError("не записать файл " + name);
        written += static_cast<std::size_t>(n);
      }
      left -= chunk;
    }
    const std::size_t padding = static_cast<std::size_t>((kBlock - *size % kBlock) % kBlock);
    if (padding && in.read(buffer.data(), padding) != padding) return broken("архив обрывается");
    if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) return sysError("не записать файл " + name);
  }
  // A compressed stream that stops early, or whose check sum fails, is damaged even when the entries were whole.
  if (!in.finish()) return in.error();
  return std::nullopt;
}

namespace {

namespace fs = std::filesystem;

/** The install folder as a path with a file name, whatever way it was written. */
fs::path installFolder(const InstallTarget& target) {
  const fs::path install = fs::path(target.installDir).lexically_normal();
  return install.has_filename() ? install : install.parent_path();
}

constexpr std::string_view kStagingInfix = ".update-";
constexpr std::string_view kAsideSuffix = ".old";
constexpr std::size_t kStagingRandom = 6;  // mkdtemp's XXXXXX

/** Whether `name` is one of this install's unpack folders (".<install>.update-XXXXXX") or, moved aside, old installs.
 */
bool isLeftoverName(std::string_view name, std::string_view install, bool& aside) {
  const std::string prefix = "." + std::string(install) + std::string(kStagingInfix);
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  aside = name.size() == kStagingRandom + kAsideSuffix.size() && name.ends_with(kAsideSuffix);
  if (aside) name.remove_suffix(kAsideSuffix.size());
  return name.size() == kStagingRandom &&
         std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

/** Whether the folder holds the program as an executable file, as a package must. */
bool holdsProgram(const fs::path& folder, const std::string& program) {
  struct stat info {};
  return ::fstatat(AT_FDCWD, (folder / program).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & S_IXUSR) != 0;
}

/** Every path that a process of `procRoot` runs, works in or holds open, where readable. */
std::vector<std::string> pathsInUse(const std::string& procRoot) {
  std::vector<std::string> out;
  std::error_code ec;
  const auto add = [&out](const fs::path& link) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(link, linkError);
    if (!linkError && target.is_absolute()) out.push_back(target.string());
  };
  for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    add(it->path() / "exe");
    add(it->path() / "cwd");
    std::error_code fdError;
    for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd; fd.increment(fdError))
      add(fd->path());
  }
  return out;
}

bool inUse(const fs::path& folder, const std::vector<std::string>& paths) {
  const std::string prefix = folder.string() + "/";
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::string& p) { return p == folder.string() || p.starts_with(prefix); });
}

}  // namespace

TidyResult tidyInstallFolder(const InstallTarget& target, const std::string& procRoot) {
  TidyResult result;
  const fs::path dir = installFolder(target);
  const std::string install = dir.filename().string();
  std::vector<fs::path> leftovers, asides;
  std::error_code ec;
  for (fs::directory_iterator it(dir.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    bool aside = false;
    std::error_code typeError;
    if (!isLeftoverName(it->path().filename().string(), install, aside) || !it->is_directory(typeError) ||
        it->is_symlink(typeError))
      continue;
    leftovers.push_back(it->path());
    if (aside) asides.push_back(it->path());
  }
  if (leftovers.empty()) return result;

  struct stat installStat {};
  if (::lstat(dir.c_str(), &installStat) != 0 && errno == ENOENT) {
    // Killed between the fallback's two renames: the old install, whole, waits under its aside name.
    std::optional<fs::path> newest;
    struct timespec newestTime {};
    for (const auto& aside : asides) {
      struct stat info {};
      if (!holdsProgram(aside, target.programName) || ::lstat(aside.c_str(), &info) != 0) continue;
      if (!newest || info.st_ctim.tv_sec > newestTime.tv_sec ||
          (info.st_ctim.tv_sec == newestTime.tv_sec && info.st_ctim.tv_nsec > newestTime.tv_nsec)) {
        newest = aside;
        newestTime = info.st_ctim;
      }
    }
    if (newest && ::rename(newest->c_str(), dir.c_str()) == 0) {
      result.restored = true;
      std::erase(leftovers, *newest);
    }
  }

  const auto held = pathsInUse(procRoot);
  for (const auto& folder : leftovers) {
    if (inUse(folder, held)) continue;
    std::error_code removeError;
    fs::remove_all(folder, removeError);
    if (!removeError) result.removed.push_back(folder.string());
  }
  return result;
}

std::optional<std::string> installPackage(std::span<const std::uint8_t> archive, const InstallTarget& target,
                                          const CancelFlag* cancel) {
  std::error_code ec;
  const fs::path dir = installFolder(target);
  tidyInstallFolder(target);
  struct stat installStat {};
  if (::stat(dir.c_str(), &installStat) != 0 || !S_ISDIR(installStat.st_mode))
    return "папка установки не найдена: " + dir.string();

  // Beside the install, so that the swap is one rename within the same folder.
  std::string pattern = (dir.parent_path() / ("." + dir.filename().string() + ".update-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return "папка установки недоступна для записи: " + dir.parent_path().string() + ": " + std::strerror(errno);
  const fs::path staging = pattern;
  const auto fail = [&](std::string reason) -> std::optional<std::string> {
    fs::remove_all(staging, ec);
    return reason;
  };

  {
    Fd root(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.ok()) return fail(sysError("не открыть " + staging.string()));
    if (auto error = unpackTarGz(archive, root.get(), cancel)) {
      if (*error == kCancelled) return fail(*error);
      return fail("пакет обновления не распаковывается: " + *error);
    }
    struct stat program {};
    if (::fstatat(root.get(), target.programName.c_str(), &program, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(program.st_mode) || (program.st_mode & S_IXUSR) == 0)
      return fail("в пакете обновления нет программы " + target.programName);
    if (::fchmod(root.get(), installStat.st_mode & 07777) != 0 || ::fsync(root.get()) != 0)
      return fail(sysError("не подготовить " + staging.string()));
  }
  // The last point at which a quit stops it: from here on the swap runs to its end.
  if (cancel != nullptr && cancel->load()) return fail(kCancelled);

  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS)
      return fail("папка установки недоступна для записи: " + dir.string() + ": " + std::strerror(errno));
    // No atomic exchange on this file system: move the install aside, then the new folder in.
    const fs::path aside = staging.string() + ".old";
    if (::rename(dir.c_str(), aside.c_str()) != 0)
      return fail("папка установки недоступна для записи: " + dir.string() + ": " + std::strerror(errno));
    if (::rename(staging.c_str(), dir.c_str()) != 0) {
      const std::string reason = std::strerror(errno);
      ::rename(aside.c_str(), dir.c_str());
      return fail("не заменить папку установки: " + reason);
    }
    fs::remove_all(aside, ec);
  } else {
    fs::remove_all(staging, ec);  // now the old install
  }
  Fd parent(::open(dir.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.ok()) ::fsync(parent.get());
  return std::nullopt;
}

}  // namespace zorvant::framework::update
