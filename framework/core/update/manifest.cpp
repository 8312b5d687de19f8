/*
 * Turns the update manifest's JSON into one platform's package details, or into a Russian error
 * text, and decides which addresses may be fetched. Parsing stops at the first fault, checked in
 * the order document, version, platforms, platform entry, package address. The address rule works
 * on a scheme and host already split from the URL.
 */
#include "framework/core/update/manifest.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace zorvant::framework::update {
namespace {

// A missing key and a value of another type both give an empty string, so notes, date and
// signature never fail the parse.
std::string textField(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isIpv4Loopback(std::string_view host) {
  // Four decimal octets, the first 127.
  int octets = 0;
  int first = -1;
  while (!host.empty()) {
    const auto dot = host.find('.');
    const auto part = host.substr(0, dot);
    int value = -1;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() || value > 255)
      return false;
    if (octets == 0) first = value;
    ++octets;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
    // A trailing dot is refused here; "127.0.0.1." would otherwise leave the loop with four
    // octets.
    if (host.empty()) return false;
  }
  return octets == 4 && first == 127;
}

}  // namespace

std::variant<Manifest, std::string> parseManifest(std::string_view json, std::string_view platform) {
  // With exceptions off, malformed JSON comes back as a discarded value.
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::string("манифест обновлений не читается");
  Manifest m;
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_string() || version->get<std::string>().empty())
    return std::string("в манифесте обновлений нет версии");
  m.version = version->get<std::string>();
  const auto parsed = parseVersion(m.version);
  if (!parsed) return "неверная версия в манифесте обновлений: " + m.version;
  m.parsedVersion = *parsed;
  m.notes = textField(doc, "notes");
  m.pubDate = textField(doc, "pub_date");
  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return std::string("в манифесте обновлений нет платформ");
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return "в манифесте обновлений нет сборки для " + std::string(platform);
  // A url that is not a string reads as empty, so it is refused like a missing one.
  m.url = textField(*entry, "url");
  if (m.url.empty()) return "в манифесте обновлений нет адреса пакета для " + std::string(platform);
  m.signature = textField(*entry, "signature");
  return m;
}

bool isAllowedUpdateAddress(std::string_view scheme, std::string_view host) {
  if (host.empty()) return false;
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  // The IPv6 brackets go first, so "[::1]" and "::1" meet the same comparison.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1" || isIpv4Loopback(host);
}

}  // namespace zorvant::framework::update
