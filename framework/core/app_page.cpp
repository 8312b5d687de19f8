#include "framework/core/app_page.h"

#include <optional>
#include <string>

#include "framework/core/app_origin.h"
#include "framework/core/asset_lookup.h"

namespace zorvant::framework {

namespace {

// The asset key of an address at the app origin, or nothing for any other address.
std::optional<std::string> appPageKey(std::string_view url) {
  constexpr std::string_view origin = kAppOrigin;
  if (url.substr(0, origin.size()) != origin) return std::nullopt;
  const std::string_view rest = url.substr(origin.size());
  // Right after the host: the path, the query or the fragment; a port or a longer host is another origin.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  return assetKeyForPath(stripQueryAndFragment(rest));
}

}  // namespace

bool isOwnAppPage(std::string_view own, std::string_view shown) {
  const auto ownKey = appPageKey(own);
  const auto shownKey = appPageKey(shown);
  return ownKey && shownKey && *ownKey == *shownKey;
}

}  // namespace zorvant::framework
