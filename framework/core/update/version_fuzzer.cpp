// libFuzzer: release versions as a manifest names them. Its promise: it answers; what parses has no
// blank or leading sign in it, and the order it gives is reflexive and antisymmetric. The input is two
// versions, one per line.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "framework/core/update/version.h"

using namespace zorvant::framework::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cut = std::min(input.find('\n'), input.size());
  const std::string_view a = input.substr(0, cut), b = input.substr(std::min(cut + 1, input.size()));
  const auto va = parseVersion(a), vb = parseVersion(b);
  for (const auto& [text, version] : {std::pair{a, va}, std::pair{b, vb}}) {
    if (!version) continue;
    if (text.find_first_of(" \t\r\n") != std::string_view::npos || text.starts_with('-') || text.starts_with('+'))
      std::abort();
    if (version->parts.empty() || compareVersions(*version, *version) != 0) std::abort();
  }
  if (va && vb) {
    const auto ab = compareVersions(*va, *vb), ba = compareVersions(*vb, *va);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
  }
  return 0;
}
