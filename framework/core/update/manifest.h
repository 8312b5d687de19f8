#pragma once
// The update manifest and the rule for the addresses the updater fetches. Plain C++.
//
// {"version": "0.2.57", "notes": "...", "pub_date": "...",
//  "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of the .minisig file>"}}}

#include <string>
#include <string_view>
#include <variant>

#include "framework/core/update/version.h"

namespace zorvant::framework::update {

inline constexpr std::string_view kPlatform = "linux-x86_64";

struct Manifest {
  std::string version;
  Version parsedVersion;
  std::string notes;
  std::string pubDate;
  std::string url;        // the package of the platform
  std::string signature;  // may be empty: installing then fails, checking does not
};

/** Parses the manifest's JSON for `platform`; the error text says what is wrong. */
std::variant<Manifest, std::string> parseManifest(std::string_view json, std::string_view platform = kPlatform);

/**
 * Whether the updater may fetch from an address with this scheme and host: https always, plain http
 * only from a loopback host (localhost, 127.0.0.0/8, ::1). `host` as a URL parser gives it, lower-cased.
 */
bool isAllowedUpdateAddress(std::string_view scheme, std::string_view host);

}  // namespace zorvant::framework::update
