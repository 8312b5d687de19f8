#pragma once
// The package version as a semantic version: three plain numbers.

#include <cstdint>
#include <string_view>

namespace zorvant::framework {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  bool operator==(const SemVer&) const = default;
};

/** Parses "major.minor.patch" (no pre-release or build part); throws std::invalid_argument. */
SemVer parseSemVer(std::string_view text);

}  // namespace zorvant::framework
