#pragma once
// The web client's built files, each a brotli stream under its absolute path. The table is
// generated from the web build (tools/embed/embed.mjs) and immutable for the life of the process.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace zorvant::assets {

struct EmbeddedAsset {
  std::string_view key;
  const char* data;
  std::size_t size;
  std::string_view stored() const { return {data, size}; }
};

std::span<const EmbeddedAsset> embeddedAssets();

/** The stored stream under an exact key, or nothing. */
std::optional<std::string_view> findAsset(std::string_view key);

}  // namespace zorvant::assets
