/*
 * Checks the colour text conversion and the remembered-colour lookup and update on plain strings,
 * without a file or a window. The lookup runs through a table of cases, and the update test feeds
 * each result into the next call, as successive saves would.
 */
#include "framework/core/window_background.h"

#include <gtest/gtest.h>

namespace zorvant::framework {
namespace {

TEST(WindowBackground, ReadsOnlySixDigitHexColours) {
  EXPECT_EQ(parseHexColor("#f3e6c6"), (Rgb{0xf3, 0xe6, 0xc6}));
  // Upper-case digits must give the same bytes as lower-case ones.
  EXPECT_EQ(parseHexColor("#F3E6C6"), (Rgb{0xf3, 0xe6, 0xc6}));
  EXPECT_EQ(parseHexColor("#000000"), (Rgb{0, 0, 0}));
  // Wrong lengths, a missing hash, surrounding spaces and a non-hex digit each have to fail;
  // nothing is trimmed or expanded.
  for (const char* bad :
       {"", "#", "#fff", "#f3e6c6ff", "f3e6c6", " #f3e6c6", "#f3e6c6 ", "#g3e6c6", "white", "rgb(1,2,3)", "#12345"}) {
    // Names the failing text, since the loop shares one expectation.
    SCOPED_TRACE(bad);
    EXPECT_EQ(parseHexColor(bad), std::nullopt);
  }
  EXPECT_EQ(formatHexColor(Rgb{0x14, 0x14, 0x14}), "#141414");
  // The formatter writes lower case whatever the case of the literal.
  EXPECT_EQ(formatHexColor(Rgb{0xF3, 0xE6, 0xC6}), "#f3e6c6");
}

TEST(WindowBackground, StartsOnTheRememberedColourElseTheConfiguredOne) {
  const std::optional<std::string> light = "#f3e6c6";
  struct Case {
    const char* name;
    std::string remembered;
    const char* label;
    std::optional<std::string> configured;
    std::optional<Rgb> expected;
  };
  // The oversized case is valid JSON with a usable entry for main, so only the size limit can make
  // it fall back to the configured colour.
  const Case cases[] = {
      {"first start: nothing remembered", "", "main", light, Rgb{0xf3, 0xe6, 0xc6}},
      {"the dark theme remembered", R"({"main":"#141414"})", "main", light, Rgb{0x14, 0x14, 0x14}},
      {"another window's colour", R"({"whatsnew":"#20201d"})", "main", light, Rgb{0xf3, 0xe6, 0xc6}},
      {"a broken file", R"({"main":"#1414)", "main", light, Rgb{0xf3, 0xe6, 0xc6}},
      {"a file that is no object", R"(["#141414"])", "main", light, Rgb{0xf3, 0xe6, 0xc6}},
      {"an entry that is no colour", R"({"main":"black"})", "main", light, Rgb{0xf3, 0xe6, 0xc6}},
      {"an entry that is no text", R"({"main":20})", "main", light, Rgb{0xf3, 0xe6, 0xc6}},
      {"nothing remembered, nothing configured", "", "main", std::nullopt, std::nullopt},
      {"a configured value that is no colour", "", "main", std::string("light"), std::nullopt},
      {"an oversized file", R"({"main":"#141414","pad":")" + std::string(kMaxRememberedBackgrounds, 'x') + "\"}",
       "main", light, Rgb{0xf3, 0xe6, 0xc6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(startBackground(c.remembered, c.label, c.configured), c.expected);
  }
}

TEST(WindowBackground, RemembersOneColourPerWindow) {
  std::string text = rememberBackground("", "main", Rgb{0x14, 0x14, 0x14});
  EXPECT_EQ(text, R"({"main":"#141414"})");
  // The second label must join the first, not replace it.
  text = rememberBackground(text, "whatsnew", Rgb{0x20, 0x20, 0x1d});
  // Setting main again must change its own entry alone, which the two lookups below confirm.
  text = rememberBackground(text, "main", Rgb{0xf3, 0xe6, 0xc6});
  EXPECT_EQ(startBackground(text, "main", std::nullopt), (Rgb{0xf3, 0xe6, 0xc6}));
  EXPECT_EQ(startBackground(text, "whatsnew", std::nullopt), (Rgb{0x20, 0x20, 0x1d}));
  // A broken file is started afresh.
  EXPECT_EQ(rememberBackground("not json", "main", Rgb{1, 2, 3}), R"({"main":"#010203"})");
}

}  // namespace
}  // namespace zorvant::framework
