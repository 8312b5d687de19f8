#include "framework/core/update/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvant::framework::update {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::uint64_t kMaxTotalBytes = 4ull << 30;  // unpacked
constexpr std::size_t kMaxEntries = 100000;
constexpr std::size_t kMaxMetaBytes = 1 << 20;  // long names and pax records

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
  explicit Inflater(std::span<const std::uint8_t> input) {
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT32_MAX));
    ok_ = inflateInit2(&stream_, 15 + 16) == Z_OK;
  }
  ~Inflater() { inflateEnd(&stream_); }

  /** Reads up to n bytes; fewer only at the end of the data. Sets error() on damaged data. */
  std::size_t read(std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n && ok_ && !ended_) {
      stream_.next_out = out + got;
      stream_.avail_out = static_cast<uInt>(n - got);
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      got = n - stream_.avail_out;
      if (rc == Z_STREAM_END) {
        // Another member may follow; anything else after the data is not ours to read.
        if (stream_.avail_in >= 2 && stream_.next_in[0] == 0x1f && stream_.next_in[1] == 0x8b) inflateReset(&stream_);
        else ended_ = true;
      } else if (rc == Z_BUF_ERROR && stream_.avail_in == 0) {
        error_ = "архив обрывается";
        ok_ = false;
      } else if (rc != Z_OK) {
        error_ = "архив повреждён (gzip)";
        ok_ = false;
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
  z_stream stream_{};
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

/** The entry's path as components inside the target; none when it would leave it. */
std::optional<std::vector<std::string>> safeComponents(const std::string& path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string::npos) break;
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

/** The "path" record of a pax header ("<length> path=<value>\n" records), if any. */
std::optional<std::string> paxPath(const std::string& records) {
  std::optional<std::string> path;
  std::size_t at = 0;
  while (at < records.size()) {
    const auto space = records.find(' ', at);
    if (space == std::string::npos) break;
    std::size_t length = 0;
    try {
      length = std::stoul(records.substr(at, space - at));
    } catch (...) {
      break;
    }
    if (length == 0 || at + length > records.size()) break;
    const std::string record = records.substr(space + 1, length - (space - at) - 2);  // without the newline
    if (record.rfind("path=", 0) == 0) path = record.substr(5);
    at += length;
  }
  return path;
}

}  // namespace

std::optional<std::string> unpackTarGz(std::span<const std::uint8_t> archive, int dirFd) {
  Inflater in(archive);
  if (!in.ok()) return in.error();
  std::optional<std::string> longName;
  std::uint64_t total = 0;
  std::size_t entries = 0;
  std::vector<std::uint8_t> buffer(1 << 16);

  for (;;) {
    std::array<std::uint8_t, kBlock> h{};
    const std::size_t got = in.read(h.data(), kBlock);
    if (!in.ok()) return in.error();
    if (got == 0) break;  // the data ended at an entry boundary
    if (got != kBlock) return std::string("архив обрывается");
    if (std::all_of(h.begin(), h.end(), [](std::uint8_t b) { return b == 0; })) break;  // end of archive
    if (!checksumHolds(h)) return std::string("заголовок архива повреждён");
    if (++entries > kMaxEntries) return std::string("в архиве слишком много записей");
    const auto size = octal(h.data() + 124, 12);
    if (!size) return std::string("заголовок архива повреждён");
    const char type = static_cast<char>(h[156]);

    if (type == 'L' || type == 'x') {
      auto meta = readMeta(in, *size);
      if (!meta) return in.ok() ? std::string("запись архива слишком длинная") : in.error();
      if (type == 'L') longName = std::string(meta->c_str());
      else if (auto path = paxPath(*meta)) longName = *path;
      continue;
    }
    if (type == 'g') {
      if (!readMeta(in, *size)) return in.ok() ? std::string("запись архива слишком длинная") : in.error();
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
    const auto parts = safeComponents(name);
    if (!parts) return "путь в архиве выходит за папку установки: " + name;

    if (type == '5') {
      if (parts->empty()) continue;  // the root itself
      auto dir = openDirs(dirFd, *parts, parts->size());
      if (auto* error = std::get_if<std::string>(&dir)) return *error;
      continue;
    }
    if (type != '0' && type != '\0' && type != '7') return "в архиве запись не файл и не папка: " + name;
    if (parts->empty()) return "в архиве файл без имени";
    total += *size;
    if (total > kMaxTotalBytes) return std::string("пакет обновления слишком велик");

    auto dir = openDirs(dirFd, *parts, parts->size() - 1);
    if (auto* error = std::get_if<std::string>(&dir)) return *error;
    const auto mode = static_cast<mode_t>(octal(h.data() + 100, 8).value_or(0644) & 0777);
    Fd file(::openat(std::get<Fd>(dir).get(), parts->back().c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.ok()) return sysError("не создать файл " + name);
    std::uint64_t left = *size;
    while (left > 0) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (in.read(buffer.data(), chunk) != chunk) return in.ok() ? std::string("архив обрывается") : in.error();
      for (std::size_t written = 0; written < chunk;) {
        const ssize_t n = ::write(file.get(), buffer.data() + written, chunk - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return sysError("не записать файл " + name);
        written += static_cast<std::size_t>(n);
      }
      left -= chunk;
    }
    const std::size_t padding = static_cast<std::size_t>((kBlock - *size % kBlock) % kBlock);
    if (padding && in.read(buffer.data(), padding) != padding)
      return in.ok() ? std::string("архив обрывается") : in.error();
    if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) return sysError("не записать файл " + name);
  }
  // A compressed stream that stops early, or whose check sum fails, is damaged even when the entries were whole.
  if (!in.finish()) return in.error();
  return std::nullopt;
}

std::optional<std::string> installPackage(std::span<const std::uint8_t> archive, const InstallTarget& target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path install = fs::path(target.installDir).lexically_normal();
  const fs::path dir = install.has_filename() ? install : install.parent_path();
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
    if (auto error = unpackTarGz(archive, root.get())) return fail("пакет обновления не распаковывается: " + *error);
    struct stat program {};
    if (::fstatat(root.get(), target.programName.c_str(), &program, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(program.st_mode) || (program.st_mode & S_IXUSR) == 0)
      return fail("в пакете обновления нет программы " + target.programName);
    if (::fchmod(root.get(), installStat.st_mode & 07777) != 0 || ::fsync(root.get()) != 0)
      return fail(sysError("не подготовить " + staging.string()));
  }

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
