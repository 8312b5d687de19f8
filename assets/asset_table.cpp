/*
 * Answers asset lookups by scanning the embedded table and comparing whole keys.
 */
#include "assets/asset_table.h"

namespace zorvant::assets {

std::optional<std::string_view> findAsset(std::string_view key) {
  for (const EmbeddedAsset& asset : embeddedAssets()) {
    if (asset.key == key) return asset.stored();
  }
  return std::nullopt;
}

}  // namespace zorvant::assets
