// Random request targets against the asset lookup, over the real embedded table and the real
// brotli decoder as well as a small table with a damaged stream: every target gets 200 with a key
// of the table or a plain-text 500, and nothing throws.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "assets/asset_table.h"
#include "framework/core/asset_lookup.h"
#include "framework/core/brotli_stream.h"
#include "framework/core/brotli_test_support.h"

namespace zorvant::framework {
namespace {

using test_support::brotliCompress;

bool isValidUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();  // the strict writer throws on malformed UTF-8
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// Targets built from the pieces that matter to the lookup rules, mixed with raw bytes.
class TargetGenerator {
 public:
  TargetGenerator(std::uint32_t seed, std::vector<std::string> keys) : rng_(seed), keys_(std::move(keys)) {}

  std::string next() {
    static const char* const pieces[] = {
        "/",   "\\",  ".",          "..",         "%",     "%2",     "%2e",      "%2E%2E",       "%2f",
        "%2F", "%5c", "%00",        "%ff",        "%c3",   "%c3%a9", "%e2%82",   "%f0%9f%98%80", "%%",
        "?",   "#",   "&",          "index.html", "index", ".html",  "assets",   "sounds",       " ",
        "\t",  "~",   "Index.HTML", "%3F",        "%23",   "\xff",   "\xc3\xa9",
    };
    std::string target;
    const int parts = static_cast<int>(rng_() % 12);
    for (int i = 0; i < parts; ++i) {
      switch (rng_() % 5) {
        case 0:
          target += pieces[rng_() % std::size(pieces)];
          break;
        case 1: {  // a well-formed escape of any byte
          static const char hex[] = "0123456789abcdefABCDEF";
          target += '%';
          target += hex[rng_() % 22];
          target += hex[rng_() % 22];
          break;
        }
        case 2:  // raw bytes, NUL included
          for (std::uint32_t n = rng_() % 6; n > 0; --n) target.push_back(static_cast<char>(rng_() % 256));
          break;
        case 3:
          if (!keys_.empty()) target += keys_[rng_() % keys_.size()];
          break;
        default:
          target += '/';
          break;
      }
    }
    return target;
  }

 private:
  std::mt19937 rng_;
  std::vector<std::string> keys_;
};

void expectSoundAnswer(const std::string& target, const AssetResponse& r, const std::set<std::string>& keys) {
  if (r.status == 200) {
    ASSERT_TRUE(keys.count(r.key)) << "unknown key " << r.key << " for "
                                   << nlohmann::json(target).dump(-1, ' ', true,
                                                                  nlohmann::json::error_handler_t::replace);
    const std::vector<std::string> tried = candidateKeys(stripQueryAndFragment(target));
    ASSERT_NE(std::find(tried.begin(), tried.end(), r.key), tried.end()) << r.key;
    ASSERT_FALSE(r.contentType.empty());
    if (r.contentType == "text/html") {
      ASSERT_TRUE(isValidUtf8(r.body));
    }
  } else {
    ASSERT_EQ(r.status, 500);
    ASSERT_EQ(r.contentType, "text/plain");
    ASSERT_TRUE(r.key.empty());
    ASSERT_FALSE(r.body.empty());
  }
}

TEST(AssetLookupFuzz, RandomTargetsOverTheEmbeddedTableAlwaysGetTheirAsset) {
  std::set<std::string> keys;
  std::vector<std::string> keyList;
  for (const assets::EmbeddedAsset& asset : assets::embeddedAssets()) {
    keys.emplace(asset.key);
    keyList.emplace_back(asset.key);
  }
  ASSERT_TRUE(keys.count("/index.html"));
  const AssetSource source = [](std::string_view key) { return assets::findAsset(key); };
  const AssetDecoder decode = [](std::string_view stored) { return brotliDecompress(stored); };
  // Decoded once per key: the real streams are large enough that re-decoding each hit is slow.
  std::map<std::string, std::string, std::less<>> decoded;
  const AssetDecoder cached = [&](std::string_view stored) {
    auto it = decoded.find(stored);
    if (it == decoded.end()) it = decoded.emplace(std::string(stored), decode(stored)).first;
    return it->second;
  };
  TargetGenerator generate(0x5eed, keyList);
  for (int i = 0; i < 5000; ++i) {
    const std::string target = generate.next();
    AssetResponse r;
    ASSERT_NO_THROW(r = serveAsset(target, source, cached));
    ASSERT_EQ(r.status, 200) << r.body;  // the real table has its main page and sound streams
    expectSoundAnswer(target, r, keys);
  }
}

TEST(AssetLookupFuzz, RandomTargetsOverADamagedTableGetTheAssetOrPlainText) {
  const std::map<std::string, std::string, std::less<>> plain{
      {"/index.html", "<!DOCTYPE html><title>\xc3\xa9</title>"},
      {"/whatsnew.html", "<html>\xc3(</html>"},  // malformed UTF-8, repaired when served
      {"/assets/app.js", "export {}"},
      {"/assets/dir/index.html", "<html>dir</html>"},
      {"/%2e%2e", "odd but literal"},
      {"/\xef\xbf\xbd.js", "replacement character key"},
  };
  std::map<std::string, std::string, std::less<>> stored;
  for (const auto& [key, body] : plain) stored[key] = brotliCompress(body);
  stored["/broken.js"] = "\x1b\xff\xff\xff not brotli";
  stored["/truncated.css"] = brotliCompress(std::string(5000, 'x')).substr(0, 7);
  std::set<std::string> keys;
  std::vector<std::string> keyList;
  for (const auto& [key, body] : stored) {
    keys.insert(key);
    keyList.push_back(key);
  }
  const AssetDecoder decode = [](std::string_view s) { return brotliDecompress(s); };

  for (const bool withIndex : {true, false}) {
    SCOPED_TRACE(withIndex ? "with index" : "without index");
    const AssetSource source = [&](std::string_view key) -> std::optional<std::string_view> {
      if (!withIndex && key == "/index.html") return std::nullopt;
      const auto it = stored.find(key);
      if (it == stored.end()) return std::nullopt;
      return std::string_view(it->second);
    };
    TargetGenerator generate(withIndex ? 11u : 12u, keyList);
    for (int i = 0; i < 20000; ++i) {
      const std::string target = generate.next();
      AssetResponse r;
      ASSERT_NO_THROW(r = serveAsset(target, source, decode));
      expectSoundAnswer(target, r, keys);
      if (r.status == 200) {
        const auto original = plain.find(r.key);
        ASSERT_NE(original, plain.end()) << "a damaged stream was served: " << r.key;
        if (r.contentType != "text/html") {
          ASSERT_EQ(r.body, original->second);
        }
      }
      // The key for any path is text the page can be told about: always valid UTF-8.
      ASSERT_TRUE(isValidUtf8(assetKeyForPath(stripQueryAndFragment(target))));
    }
  }
}

}  // namespace
}  // namespace zorvant::framework
