#pragma once
// Release versions as the update manifest names them: dot-separated numbers compared part by part
// as numbers (0.2.9 < 0.2.10), with an optional pre-release that ranks below its release.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvant::framework::update {

struct Version {
  std::vector<std::uint64_t> parts;  // at least one
  std::vector<std::string> pre;      // the pre-release identifiers after "-", empty for a release
};

/** "1.2.3", "1.2", "1.2.3-beta.2", "1.2.3+build"; anything else (signs, spaces, empty parts) is none. */
std::optional<Version> parseVersion(std::string_view text);

/** Missing trailing parts count as 0; a pre-release ranks below its release. Build metadata is ignored. */
std::strong_ordering compareVersions(const Version& a, const Version& b);

}  // namespace zorvant::framework::update
