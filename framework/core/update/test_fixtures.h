#pragma once
// Test fixtures of the updater: temporary folders, minisign key pairs and signatures made by the
// system's minisign at test time, and gzip-compressed tar archives built entry by entry.

#include <gtest/gtest.h>
#include <sodium.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zorvant::framework::update::test {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zorvant-update-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

inline int run(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()); }

/** A minisign key pair without a password, made by the minisign program. */
struct KeyPair {
  fs::path publicFile, secretFile;
  std::string publicText() const { return readText(publicFile); }
  /** The build setting's form: the base64 of the whole public-key file. */
  std::string settingText() const {
    const std::string text = publicText();
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
  }
};

inline KeyPair makeKeyPair(const fs::path& dir, const std::string& name) {
  KeyPair k{dir / (name + ".pub"), dir / (name + ".key")};
  EXPECT_EQ(run(std::string(ZORVANT_MINISIGN) + " -G -W -p " + quoted(k.publicFile) + " -s " + quoted(k.secretFile)),
            0);
  return k;
}

enum class Form { Prehashed, Legacy };

/** Signs `file` with minisign, with `trusted` as the trusted comment if given; returns the signature file's text. */
inline std::string sign(const KeyPair& key, const fs::path& file, Form form, const std::string& trusted = "") {
  const fs::path out = file.string() + (form == Form::Legacy ? ".legacy.minisig" : ".minisig");
  EXPECT_EQ(run(std::string(ZORVANT_MINISIGN) + " -S" + (form == Form::Legacy ? " -l" : "") + " -s " +
                quoted(key.secretFile) + " -m " + quoted(file) + " -x " + quoted(out) +
                (trusted.empty() ? std::string() : " -t " + quoted(fs::path(trusted)))),
            0);
  return readText(out);
}

struct TarEntry {
  std::string name;
  char type = '0';  // '0' file, '5' folder, '2' symlink, '1' hard link, '3' device, 'x' pax, 'L' long name
  std::string data;
  unsigned mode = 0644;
  std::string link;
  std::string prefix;                 // the ustar prefix field
  std::optional<std::uint64_t> size;  // the header's size when it is not that of `data`
};

/** One pax record, "<length> <key>=<value>\n", its length counting itself. */
inline std::string paxRecord(const std::string& key, const std::string& value) {
  const std::size_t rest = 1 + key.size() + 1 + value.size() + 1;
  std::size_t length = rest + 1;
  while (std::to_string(length).size() + rest != length) ++length;
  return std::to_string(length) + " " + key + "=" + value + "\n";
}

/** Zero-padded octal digits and a closing NUL, as tar writes its numbers. */
inline void octalField(std::uint8_t* field, std::size_t size, std::uint64_t value) {
  field[size - 1] = 0;
  for (std::size_t i = size - 1; i-- > 0; value >>= 3) field[i] = static_cast<std::uint8_t>('0' + (value & 7));
}

inline void appendEntry(std::string& out, const TarEntry& e) {
  const std::string& name = e.name;
  std::array<std::uint8_t, 512> h{};
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 100), h.begin());
  octalField(h.data() + 100, 8, e.mode);
  octalField(h.data() + 108, 8, 0);
  octalField(h.data() + 116, 8, 0);
  octalField(h.data() + 124, 12, e.size.value_or(e.data.size()));
  octalField(h.data() + 136, 12, 0);
  h[156] = static_cast<std::uint8_t>(e.type);
  std::copy_n(e.link.begin(), std::min<std::size_t>(e.link.size(), 100), h.begin() + 157);
  std::copy_n("ustar", 6, h.begin() + 257);
  h[263] = '0';
  h[264] = '0';
  std::copy_n(e.prefix.begin(), std::min<std::size_t>(e.prefix.size(), 155), h.begin() + 345);
  std::fill_n(h.begin() + 148, 8, ' ');
  unsigned sum = 0;
  for (auto b : h) sum += b;
  octalField(h.data() + 148, 7, sum);
  out.append(reinterpret_cast<const char*>(h.data()), h.size());
  out += e.data;
  out.append((512 - e.data.size() % 512) % 512, '\0');
}

/** A ustar archive; names over 100 bytes get a GNU long-name entry first. */
inline std::string tar(const std::vector<TarEntry>& entries, bool endMarker = true) {
  std::string out;
  for (const auto& e : entries) {
    if (e.name.size() > 100) appendEntry(out, {"././@LongLink", 'L', e.name + '\0'});
    appendEntry(out, e);
  }
  if (endMarker) out.append(1024, '\0');
  return out;
}

inline std::string gzip(const std::string& data) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&s, data.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace zorvant::framework::update::test
