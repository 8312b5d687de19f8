/*
 * Checks the lookup rules at two levels: assetKeyForPath and contentTypeFor on their own, and
 * whole requests through serveAsset. The fixture holds an in-memory map, a source that returns
 * views into it and a decoder that copies its input, so a request exercises the lookup without
 * real compression. Tests may change the map before serving, since the source reads it at each
 * call. Tables of cases cover the named rules, and a seeded random run covers odd mixtures of
 * separators, escapes and raw bytes.
 */
#include "framework/core/asset_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace zorvant::framework {
namespace {

// A small asset set stored uncompressed: the decoder is the identity.
class AssetLookupTest : public ::testing::Test {
 protected:
  // The transparent comparator lets find take a string_view without building a string. The WAV
  // entry needs its explicit length of 16, because its size field contains NUL bytes that would
  // otherwise end the literal.
  std::map<std::string, std::string, std::less<>> files{
      {"/index.html", "<!DOCTYPE html><html lang=\"ru\"><title>main</title></html>"},
      {"/whatsnew.html", "\n  <!doctype html><html><title>whatsnew</title></html>"},
      {"/assets/index-abc.js", "console.log(1)"},
      {"/assets/styles-abc.css", "body{}"},
      {"/assets/hero.png", std::string("\x89PNG\r\n\x1a\n", 8) + "data"},
      {"/sounds/message.wav", std::string("RIFF\x10\0\0\0WAVEfmt ", 16)},
      {"/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/docs/index.html", "<html>docs</html>"},
      {"/привет.js", "cyrillic"},
  };
  // The returned view points into the map's own string, so it holds only until that entry is
  // changed or erased.
  AssetSource source = [this](std::string_view key) -> std::optional<std::string_view> {
    const auto it = files.find(key);
    if (it == files.end()) return std::nullopt;
    return std::string_view(it->second);
  };
  AssetDecoder identity = [](std::string_view stored) { return std::string(stored); };

  AssetResponse serve(std::string_view target) { return serveAsset(target, source, identity); }
};

struct Case {
  const char* target;
  const char* key;
  const char* type;
};

TEST_F(AssetLookupTest, ResolvesRequestsByTheLookupRules) {
  // Several rows end at the main page because no earlier candidate exists: /Index.html differs in
  // letter case, /sounds/ has no page of its own, and /assets/../index.html keeps its ".." and so
  // matches no key. For /assets/missing-xyz.js the expected type is text/html, as the main page's
  // doctype outweighs the .js ending.
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/whatsnew.html?version=1.0&notes=x&theme=light", "/whatsnew.html", "text/html"},
      {"/whatsnew", "/whatsnew.html", "text/html"},
      {"/whatsnew.html#top", "/whatsnew.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/sounds/", "/index.html", "text/html"},
      {"/Index.html", "/index.html", "text/html"},
      {"/assets%2Findex-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets\\index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"//assets//./index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/styles-abc.css", "/assets/styles-abc.css", "text/css"},
      {"/assets/missing-xyz.js", "/index.html", "text/html"},
      {"/terms.html", "/index.html", "text/html"},
      {"/assets/hero.png", "/assets/hero.png", "image/png"},
      {"/sounds/message.wav", "/sounds/message.wav", "audio/x-wav"},
      {"/icon.svg", "/icon.svg", "image/svg+xml"},
      {"/%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82.js", "/привет.js", "text/javascript"},
      {"/%FF%FE.js", "/index.html", "text/html"},
      {"/%E0%A4", "/index.html", "text/html"},
      {"/assets/../index.html", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const AssetResponse r = serve(c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.contentType, c.type);
  }
}

TEST(AssetKeyForPath, FormsKeysAsWindowsPaths) {
  // Keys gain a leading slash when the path has none, and backslashes turn into slashes. An
  // escaped ".." is decoded but not resolved: /%2e%2e/x becomes /../x.
  const std::pair<const char*, const char*> cases[] = {
      {"", "/index.html"},    {"/", "/index.html"}, {"assets/index-D_JPSuof.js", "/assets/index-D_JPSuof.js"},
      {"/a/../b", "/a/../b"}, {"/a/./b/", "/a/b"},  {"\\a\\\\b", "/a/b"},
      {"/%2e%2e/x", "/../x"},
  };
  for (const auto& [path, key] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(assetKeyForPath(path), key);
  }
}

TEST(AssetKeyForPath, NonUtf8EscapesBecomeReplacementCharacters) {
  // The literal is split so that the "a" is not read as a further hex digit of \xBD.
  EXPECT_EQ(assetKeyForPath("/%FFa"),
            "/\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(assetKeyForPath("/%C3"), "/\xEF\xBF\xBD");
  // Two bytes of an unfinished three-byte sequence count as one error, hence a single replacement.
  // The surrogate below fails at its second byte, so each of its three bytes is replaced
  // separately.
  EXPECT_EQ(assetKeyForPath("/%E2%82"), "/\xEF\xBF\xBD");
  EXPECT_EQ(assetKeyForPath("/%ED%A0%80"), "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a lone surrogate
  EXPECT_EQ(assetKeyForPath("/%zz%4"), "/%zz%4");  // malformed escapes stay as they are
}

TEST(ContentType, SignatureFirstThenEnding) {
  // The "<htmlx>" row shows that a tag merely starting with "<html" is no signature, so the .css
  // ending decides. The doctype row shows that leading spaces and upper case are accepted.
  const struct {
    std::string bytes;
    const char* path;
    const char* type;
  } cases[] = {
      {"plain", "/a.js", "text/javascript"},    {"plain", "/a.css", "text/css"},
      {"plain", "/a.JS", "text/html"},  // letter case as written
      {"plain", "/a.json", "application/json"}, {"plain", "/a.txt", "text/plain"},
      {"plain", "/a.unknownext", "text/html"},  {"plain", "/noext", "text/html"},
      {"<html><body>", "/a.js", "text/html"},   {"  <!DOCTYPE HTML>", "/a.css", "text/html"},
      {"<htmlx>", "/a.css", "text/css"},        {std::string("\x89PNG\r\n\x1a\n", 8), "/a.js", "image/png"},
      {"<html>", "/a.svg", "image/svg+xml"},  // .svg skips the signature
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(contentTypeFor(c.bytes, c.path), c.type);
  }
}

TEST_F(AssetLookupTest, HtmlPagesAreServedAsValidUtf8) {
  // C3 announces a continuation byte but "(" is none, so C3 alone is replaced and the bracket
  // survives.
  files["/bad.html"] = "<html>\xC3(</html>";
  EXPECT_EQ(serve("/bad.html").body, "<html>\xEF\xBF\xBD(</html>");
}

TEST_F(AssetLookupTest, MissingMainPageOrDamagedStreamGivesPlainTextError) {
  // With the map empty even the final /index.html candidate fails, which is the only way a lookup
  // miss becomes an error.
  files.clear();
  const AssetResponse missing = serve("/");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.contentType, "text/plain");
  EXPECT_FALSE(missing.body.empty());

  // The content is irrelevant, since the decoder throws before it is used; the entry just has to
  // exist so that decoding is reached. The exception's text then becomes the body.
  files["/index.html"] = "x";
  const AssetDecoder broken = [](std::string_view) -> std::string { throw std::runtime_error("brotli: damaged"); };
  const AssetResponse damaged = serveAsset("/", source, broken);
  EXPECT_EQ(damaged.status, 500);
  EXPECT_EQ(damaged.body, "brotli: damaged");
}

TEST_F(AssetLookupTest, RandomTargetsAlwaysGetAnAnswerWithAValidKey) {
  // The fixed seed makes every run draw the same targets, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string alphabet = "/\\.%?#aZ09-_~ \x01\xff\xc3\xa9";
  for (int i = 0; i < 20000; ++i) {
    std::string target;
    const std::size_t length = rng() % 40;
    for (std::size_t k = 0; k < length; ++k) target.push_back(alphabet[rng() % alphabet.size()]);
    const AssetResponse r = serve(target);
    // Status 200 can be demanded for any target, however malformed, because the fixture contains
    // /index.html and its decoder does not reject input.
    ASSERT_EQ(r.status, 200) << target;
    ASSERT_TRUE(files.count(r.key)) << target;
    ASSERT_FALSE(r.contentType.empty());
  }
}

}  // namespace
}  // namespace zorvant::framework
