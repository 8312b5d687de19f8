// libFuzzer: the package unpacker on any archive. Its promise: whatever the bytes, it answers, and
// nothing lands outside the target folder nor is anything but a file or a folder inside it. The input
// is the tar stream (compressed here, so that the fuzzer works on tar's own fields); input that is
// already gzip goes in as it stands.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/update/package.h"

namespace fs = std::filesystem;
using zorvant::framework::update::unpackTarGz;

namespace {

std::vector<std::uint8_t> gzip(const std::uint8_t* data, std::size_t size) {
  z_stream s{};
  deflateInit2(&s, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&s, size) + 64);
  s.next_in = const_cast<Bytef*>(data);
  s.avail_in = static_cast<uInt>(size);
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "package unpacker broke its promise: %s\n", what.c_str());
  std::abort();
}

const fs::path& root() {
  static const fs::path path = [] {
    // In $TMPDIR, which scripts/fuzz points at a scratch folder of its own (in memory where it can:
    // the unpacker syncs every file it writes).
    std::string pattern = (fs::temp_directory_path() / "zorvant-package-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) broken("no temporary folder");
    return fs::path(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path target = root() / "target";
  fs::create_directory(target);
  const bool gzipped = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  const auto archive = gzipped ? std::vector<std::uint8_t>(data, data + size) : gzip(data, size);
  const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  (void)unpackTarGz(archive, fd);
  ::close(fd);

  for (const auto& entry : fs::directory_iterator(root()))
    if (entry.path() != target) broken("wrote " + entry.path().string());
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    if (entry.is_symlink() || !(entry.is_directory() || entry.is_regular_file()))
      broken("made " + entry.path().string());
  }
  std::error_code ec;
  fs::remove_all(target, ec);
  return 0;
}
