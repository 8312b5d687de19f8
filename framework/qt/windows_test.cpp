/*
 * Checks how a page's request for a new window is turned into an address and a config, without
 * opening a window or starting Qt's event loop. `appPageUrl` is run over a table of addresses,
 * where a null expectation means refusal. `webviewWindowConfig` is given one full set of options,
 * read back field by field, and then a list of inputs that each break one rule.
 */
#include "framework/qt/windows.h"

#include <gtest/gtest.h>

namespace zorvant::framework {
namespace {

struct UrlCase {
  const char* url;
  const char* resolved;  // nullptr: refused
};

class NewWindowPages : public ::testing::TestWithParam<UrlCase> {};

TEST_P(NewWindowPages, StayOnTheAppOrigin) {
  const auto& c = GetParam();
  const auto page = appPageUrl(c.url);
  if (!c.resolved) {
    // The message reads `page` only when the expectation fails, and then it does hold a value.
    EXPECT_FALSE(page) << c.url << " -> " << page->toString().toStdString();
    return;
  }
  ASSERT_TRUE(page) << c.url;
  EXPECT_EQ(page->toString(QUrl::FullyEncoded).toStdString(), c.resolved);
}

// The accepted rows cover a bare name, a rooted path, a full address and one whose ".." steps stop
// at the root. Among the refused, the foreign host without a scheme is caught only after
// resolving, and the last app-scheme rows show that the host must match as a whole and that a port
// makes another origin.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewWindowPages,
    ::testing::Values(UrlCase{"whatsnew.html?version=0.2.57&notes=a%26b&theme=light",
                              "app://localhost/whatsnew.html?version=0.2.57&notes=a%26b&theme=light"},
                      UrlCase{"/index.html", "app://localhost/index.html"},
                      UrlCase{"app://localhost/whatsnew.html", "app://localhost/whatsnew.html"},
                      UrlCase{"../../whatsnew.html", "app://localhost/whatsnew.html"},
                      UrlCase{"https://evil.example/", nullptr}, UrlCase{"//evil.example/x", nullptr},
                      UrlCase{"javascript:alert(1)", nullptr}, UrlCase{"file:///etc/passwd", nullptr},
                      UrlCase{"app://localhost.evil/x", nullptr}, UrlCase{"app://localhost:99/x", nullptr},
                      UrlCase{"data:text/html,hi", nullptr}));

TEST(NewWindowOptions, ReadsTheOptionsOfTheWhatsNewWindow) {
  const auto parsed = webviewWindowConfig(nlohmann::json::parse(R"({"options":{
      "label":"whatsnew","url":"whatsnew.html?version=1","title":"Что нового · Зорвант",
      "width":520,"height":640,"resizable":false,"center":true,"alwaysOnTop":true,"backgroundColor":"#20201d"}})"));
  ASSERT_TRUE(std::holds_alternative<WindowConfig>(parsed)) << std::get<std::string>(parsed);
  const auto& c = std::get<WindowConfig>(parsed);
  EXPECT_EQ(c.label, "whatsnew");
  // The relative address is stored already resolved.
  EXPECT_EQ(c.url, "app://localhost/whatsnew.html?version=1");
  EXPECT_EQ(c.title, "Что нового · Зорвант");
  EXPECT_EQ(c.width, 520);
  EXPECT_EQ(c.height, 640);
  EXPECT_FALSE(c.resizable);
  EXPECT_TRUE(c.center);
  EXPECT_TRUE(c.alwaysOnTop);
  // Not among the options above, so this is the default set by the parser.
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.backgroundColor, "#20201d");
}

// Any refusal will do here: the test looks at the kind of result, not at its text.
TEST(NewWindowOptions, RefusesWhatCannotBeAWindow) {
  // The first input has no "options", so the empty object itself is read and fails for lack of a
  // label. Width 100000 is above the limit of 16384, "600" is text and not a number, and "#fff" is
  // too short for the six digits required.
  for (const char* args :
       {R"({})", R"({"options":null})", R"({"options":{"url":"whatsnew.html"}})", R"({"options":{"label":""}})",
        R"({"options":{"label":"a b"}})", R"({"options":{"label":7}})",
        R"({"options":{"label":"x","url":"https://evil.example"}})", R"({"options":{"label":"x","url":5}})",
        R"({"options":{"label":"x","width":0}})", R"({"options":{"label":"x","height":"600"}})",
        R"({"options":{"label":"x","width":100000}})", R"({"options":{"label":"x","center":1}})",
        R"({"options":{"label":"x","title":null}})", R"({"options":{"label":"x","backgroundColor":"white"}})",
        R"({"options":{"label":"x","backgroundColor":"#fff"}})", R"({"options":{"label":"x","backgroundColor":20}})"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(webviewWindowConfig(nlohmann::json::parse(args)))) << args;
  }
}

}  // namespace
}  // namespace zorvant::framework
