/*
 * Turns a request target into an embedded asset with its MIME type. serveAsset cuts off the query
 * and fragment, lets candidateKeys derive four keys from the normalised path, and passes the first
 * stream the source finds to the decoder. The decoded bytes, then the requested path, decide the
 * type. Because the last key is /index.html, an unknown path is answered with the main page and
 * status 200; a 500 results when that page is absent as well, or when decoding throws.
 */
#include "framework/core/asset_lookup.h"

#include <array>
#include <cctype>
#include <stdexcept>

namespace zorvant::framework {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The prefix must already be lower case, since only the text is folded. The cast keeps bytes above
// 0x7F from reaching std::tolower as negative values, which would be undefined behaviour.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string_view sniff(std::string_view bytes) {
  static constexpr std::string_view png = "\x89PNG\r\n\x1a\n";
  if (bytes.substr(0, png.size()) == png) return "image/png";
  // The size test has to come first: substr(8, 4) throws when there are fewer than 8 bytes. Bytes
  // 4 to 7 hold the RIFF length and are not compared.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE") return "audio/x-wav";
  std::size_t i = 0;
  while (i < bytes.size() &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\f')) {
    ++i;
  }
  const std::string_view rest = bytes.substr(i);
  for (std::string_view tag : {"<!doctype html", "<html"}) {
    if (startsWithNoCase(rest, tag)) {
      const std::size_t n = tag.size();
      // The tag name has to end here, so "<html>" and "<html lang" match while "<htmlx>" does not.
      if (rest.size() == n || rest[n] == ' ' || rest[n] == '>' || rest[n] == '\t' || rest[n] == '\n' ||
          rest[n] == '\r') {
        return "text/html";
      }
    }
  }
  return {};
}

}  // namespace

std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char c = at(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t need = 0;
    // These bounds apply to the first continuation byte alone. They narrow for E0 and F0 to refuse
    // overlong forms, for ED to refuse surrogates, and for F4 to refuse values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // Maximal subpart rule: a truncated sequence is replaced once, and decoding resumes at the
    // first byte that broke it.
    std::size_t j = i + 1;
    bool ok = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      if (j >= bytes.size()) {
        ok = false;
        break;
      }
      const unsigned char b = at(j);
      const unsigned char min = k == 0 ? lo : 0x80;
      const unsigned char max = k == 0 ? hi : 0xBF;
      if (b < min || b > max) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(bytes.substr(i, need + 1));
    } else {
      out += kReplacement;
    }
    // After a failure j is on the offending byte, which is then judged afresh: C3 28 gives U+FFFD
    // and "(", while ED A0 80 gives three U+FFFD because A0 and 80 cannot start a sequence.
    i = j;
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(text[i]);
  }
  // Repair waits until all escapes are joined, because one character may span several: %C3%A9 is
  // valid only as a pair.
  return toValidUtf8(raw);
}

std::string_view stripQueryAndFragment(std::string_view target) {
  const auto end = target.find_first_of("?#");
  return end == std::string_view::npos ? target : target.substr(0, end);
}

std::string assetKeyForPath(std::string_view path) {
  if (endsWith(path, "/")) path.remove_suffix(1);
  // Decoding precedes the split, so %2F and %5C separate components just as the plain characters
  // do.
  std::string decoded = percentDecode(path);
  std::string_view rest = decoded;
  if (rest.empty()) {
    rest = "index.html";
  } else if (rest.front() == '/') {
    rest.remove_prefix(1);
  }
  std::string key;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  // No component is left for a path such as "//", which does not count as empty above and so
  // yields "/" instead of the index key.
  return key.empty() ? std::string("/") : key;
}

std::vector<std::string> candidateKeys(std::string_view path) {
  const std::string key = assetKeyForPath(path);
  // An empty base makes the third candidate /index.html rather than //index.html. For /docs the
  // list is /docs, /docs.html, /docs/index.html, /index.html.
  const std::string base = key == "/" ? std::string() : key;
  return {key, base + ".html", base + "/index.html", "/index.html"};
}

std::string contentTypeFor(std::string_view bytes, std::string_view requestedPath) {
  if (!endsWith(requestedPath, ".svg")) {
    const std::string_view sniffed = sniff(bytes);
    if (!sniffed.empty()) return std::string(sniffed);
  }
  const auto dot = requestedPath.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view ext = requestedPath.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"html", "text/html"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"rtf", "application/rtf"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"wasm", "application/wasm"},
      {"woff2", "font/woff2"},
  }};
  // Endings are compared with their letter case, so a.JS falls through to text/html.
  for (const auto& [ending, type] : kTypes) {
    if (ext == ending) return std::string(type);
  }
  return "text/html";
}

AssetResponse serveAsset(std::string_view target, const AssetSource& source, const AssetDecoder& decode) {
  const std::string_view path = stripQueryAndFragment(target);
  AssetResponse response;
  try {
    for (const std::string& key : candidateKeys(path)) {
      const auto stored = source(key);
      if (!stored) continue;
      // A throw here leaves the loop, so a damaged stream gives a 500 and the later candidates are
      // not tried.
      std::string body = decode(*stored);
      if (endsWith(key, ".html")) body = toValidUtf8(body);
      // The requested path is used, not the key: when a missing .js is answered with the main
      // page, only the sniffed doctype makes the type text/html.
      response.contentType = contentTypeFor(body, percentDecode(path));
      response.body = std::move(body);
      response.key = key;
      return response;
    }
    throw std::runtime_error("asset not found: " + std::string(path));
  } catch (const std::exception& error) {
    response.status = 500;
    response.contentType = "text/plain";
    response.body = error.what();
    response.key.clear();
    return response;
  }
}

}  // namespace zorvant::framework
