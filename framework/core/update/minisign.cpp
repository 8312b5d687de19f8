/*
 * Reads minisign public keys and signature files and checks a package against them with libsodium.
 * Key and signature text may arrive as it stands or wrapped in base64; both are brought to plain
 * rows, whose key or signature row is decoded to bytes of a fixed length. Verification then takes
 * two steps: the signature over the package, then a second one over the first signature and the
 * trusted comment. A failure returns its reason, and an empty optional from verification means
 * success.
 */
#include "framework/core/update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace zorvant::framework::update {
namespace {

constexpr std::size_t kKeyBytes = 2 + 8 + 32;        // algorithm, key id, Ed25519 key
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;  // algorithm, key id, Ed25519 signature
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodiumReady() {
  // The static makes sodium_init run once, even with several threads; it returns 1 when already
  // initialised, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
  // Room for every full group of four characters plus a partial one: 56 characters get 45 bytes,
  // of which a key line fills 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, decoding stops at a foreign character and still returns 0, so end
  // must be compared with the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// The rows are views into text, which must outlive them. A final newline adds no empty row.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::optional<PublicKey> keyFromLine(std::string_view line) {
  const auto raw = base64(line);
  if (!raw || raw->size() != kKeyBytes || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  // Bytes 0 and 1 are the algorithm, 2 to 9 the key id, 10 to 41 the key.
  std::copy_n(raw->begin() + 2, 8, key.keyId.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

}  // namespace

std::variant<PublicKey, std::string> parsePublicKey(std::string_view text) {
  const std::string invalid = "ключ проверки обновлений не читается";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  if (text.empty()) return std::string("ключ проверки обновлений не задан");
  if (!sodiumReady()) return std::string("libsodium не запускается");
  // The bare key line is tried first; a whole file, plain or in base64, does not decode to 42
  // bytes starting with "Ed".
  if (auto key = keyFromLine(text)) return *key;
  std::string decoded;
  std::string_view file = text;
  if (text.find('\n') == std::string_view::npos) {
    const auto raw = base64(text);
    if (!raw) return invalid;
    // A copy, since raw ends with this block while file is read after it.
    decoded.assign(asText(*raw));
    file = decoded;
  }
  // The file: an untrusted comment line, then the key line.
  const auto rows = lines(file);
  if (rows.size() < 2 || rows[0].rfind("untrusted comment:", 0) != 0) return invalid;
  if (auto key = keyFromLine(rows[1])) return *key;
  return invalid;
}

std::optional<std::string> verifySignature(std::span<const std::uint8_t> data, std::string_view signature,
                                           const PublicKey& key, std::string* trustedComment) {
  while (!signature.empty() && (signature.back() == '\n' || signature.back() == ' ')) signature.remove_suffix(1);
  if (signature.empty()) return std::string("у пакета нет подписи");
  if (!sodiumReady()) return std::string("libsodium не запускается");
  const std::string unreadable = "подпись пакета не читается";

  std::string decoded;
  std::string_view file = signature;
  if (signature.rfind("untrusted comment:", 0) != 0) {
    const auto raw = base64(signature);
    if (!raw) return unreadable;
    decoded.assign(asText(*raw));
    file = decoded;
  }
  const auto rows = lines(file);
  if (rows.size() < 4 || rows[0].rfind("untrusted comment:", 0) != 0 || rows[2].rfind(kTrustedPrefix, 0) != 0)
    return unreadable;
  const auto sig = base64(rows[1]);
  const auto global = base64(rows[3]);
  if (!sig || sig->size() != kSignatureBytes || !global || global->size() != crypto_sign_BYTES) return unreadable;

  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return std::string("подпись пакета сделана неизвестным способом");
  // Compared before any cryptography, so a wrong key is told apart from a changed package.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), sig->begin() + 2))
    return std::string("пакет подписан другим ключом");

  const std::uint8_t* ed = sig->data() + 10;
  int ok;
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(ed, digest.data(), digest.size(), key.key.data());
  } else {
    ok = crypto_sign_verify_detached(ed, data.data(), data.size(), key.key.data());
  }
  if (ok != 0) return std::string("подпись пакета не сходится: пакет изменён или повреждён");

  // The trusted comment is signed together with the signature itself.
  const std::string_view comment = rows[2].substr(kTrustedPrefix.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix or
  // line end.
  std::vector<std::uint8_t> signedComment(ed, ed + crypto_sign_BYTES);
  signedComment.insert(signedComment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signedComment.data(), signedComment.size(), key.key.data()) != 0)
    return std::string("доверенный комментарий подписи изменён");
  // Reached only when both signatures hold; on failure the caller's string stays as it was.
  if (trustedComment != nullptr) trustedComment->assign(comment);
  return std::nullopt;
}

}  // namespace zorvant::framework::update
