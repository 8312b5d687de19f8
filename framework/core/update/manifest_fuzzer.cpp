// libFuzzer: the update manifest as the update host serves it. Its promise: it answers, and a
// manifest it takes has a version that parses and a package address; the decision of whether it is
// newer agrees with comparing the versions.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "framework/core/update/manifest.h"
#include "framework/core/update/updater.h"

using namespace zorvant::framework::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const auto parsed = parseManifest(json);
  const auto* manifest = std::get_if<Manifest>(&parsed);
  if (manifest != nullptr) {
    if (manifest->url.empty() || !parseVersion(manifest->version)) std::abort();
  }
  const auto decided = checkManifest(json, "0.2.56");
  const auto* offered = std::get_if<std::optional<Manifest>>(&decided);
  if ((manifest == nullptr) != (offered == nullptr)) std::abort();
  if (offered != nullptr) {
    const bool newer = compareVersions(manifest->parsedVersion, *parseVersion("0.2.56")) > 0;
    if (offered->has_value() != newer) std::abort();
  }
  return 0;
}
