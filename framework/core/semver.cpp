/*
 * Splits a version text at its dots into exactly three unsigned 64-bit numbers, and throws
 * std::invalid_argument for anything else.
 */
#include "framework/core/semver.h"

#include <charconv>
#include <stdexcept>

namespace zorvant::framework {

SemVer parseSemVer(std::string_view text) {
  std::uint64_t parts[3] = {};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    const auto dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos) throw std::invalid_argument("not a version: " + std::string(text));
    const std::string_view part = rest.substr(0, dot);
    // Leading zeros are not allowed in a semantic version number.
    if (part.empty() || (part.size() > 1 && part.front() == '0')) {
      throw std::invalid_argument("not a version: " + std::string(text));
    }
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    // An overflowing number sets ec; a trailing character leaves end short.
    if (ec != std::errc() || end != part.data() + part.size()) {
      throw std::invalid_argument("not a version: " + std::string(text));
    }
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  return {parts[0], parts[1], parts[2]};
}

}  // namespace zorvant::framework
