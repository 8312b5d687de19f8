/*
 * Turns version text into numeric parts and pre-release identifiers, and orders two such results.
 * Parsing cuts the text from the right, first the build metadata, then the pre-release, and what
 * remains must be dot-separated numbers. Comparison looks at the numbers first and turns to the
 * pre-release only when they tie.
 */
#include "framework/core/update/version.h"

#include <algorithm>
#include <charconv>

namespace zorvant::framework::update {
namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digit check comes first because from_chars would accept a leading minus on signed types and
// stop quietly at other characters. 18446744073709551615 still fits; one more gives none.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!allDigits(s)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;  // too large
  return value;
}

// Keeps empty pieces, so "1..2" yields "1", "", "2" and an empty text yields one empty piece; the
// callers' checks then refuse them. The views point into `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const auto at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool identifierChars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

}  // namespace

std::optional<Version> parseVersion(std::string_view text) {
  // Must precede the search for '-', since build metadata may contain dashes: in "1.0+a-b" the
  // dash starts no pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.'))
      if (!identifierChars(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  // Tells "1.2.3-" from "1.2.3": both leave `pre` empty, but only the first must be refused.
  bool hasPre = false;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    hasPre = true;
    text = text.substr(0, dash);
  }
  Version v;
  for (auto part : split(text, '.')) {
    const auto n = number(part);
    if (!n) return std::nullopt;
    v.parts.push_back(*n);
  }
  if (hasPre) {
    for (auto id : split(pre, '.')) {
      if (!identifierChars(id)) return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  return v;
}

std::strong_ordering compareVersions(const Version& a, const Version& b) {
  const std::size_t n = std::max(a.parts.size(), b.parts.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < a.parts.size() ? a.parts[i] : 0;
    const std::uint64_t y = i < b.parts.size() ? b.parts[i] : 0;
    if (x != y) return x <=> y;
  }
  // Exactly one side is a pre-release here, and the release wins.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const auto& x = a.pre[i];
    const auto& y = b.pre[i];
    const bool xn = allDigits(x), yn = allDigits(y);
    if (xn && yn) {
      // Compare as numbers without overflow: the longer digit run (leading zeros aside) is larger.
      const auto strip = [](std::string_view s) { return s.substr(std::min(s.find_first_not_of('0'), s.size())); };
      // An identifier of zeros strips to an empty view, so "0" and "00" tie and the next
      // identifier decides.
      const auto sx = strip(x), sy = strip(y);
      if (sx.size() != sy.size()) return sx.size() <=> sy.size();
      if (const auto c = sx.compare(sy); c != 0) return c <=> 0;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;  // numbers rank below words
    } else if (const auto c = x.compare(y); c != 0) {
      return c <=> 0;
    }
  }
  // The shared identifiers are equal, so the longer list ranks higher: alpha < alpha.1.
  return a.pre.size() <=> b.pre.size();
}

}  // namespace zorvant::framework::update
