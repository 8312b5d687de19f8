#include "framework/core/app_page.h"

#include <gtest/gtest.h>

namespace zorvant::framework {
namespace {

struct PageCase {
  const char* own;
  const char* shown;
  bool ownPage;
};

class OwnAppPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(OwnAppPage, IsTheWindowsOwnPageAtTheAppOrigin) {
  const auto& c = GetParam();
  EXPECT_EQ(isOwnAppPage(c.own, c.shown), c.ownPage) << c.own << " showing " << c.shown;
}

constexpr char kMain[] = "app://localhost/index.html";
constexpr char kWhatsNew[] = "app://localhost/whatsnew.html?version=0.2.57&notes=a%26b&theme=light";

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnAppPage,
    ::testing::Values(
        // The page itself, however its address is written, with its own query and fragment.
        PageCase{kMain, "app://localhost/index.html", true}, PageCase{kMain, "app://localhost/", true},
        PageCase{kMain, "app://localhost", true}, PageCase{kMain, "app://localhost/index.html?restored=crashed", true},
        PageCase{kMain, "app://localhost/#/settings", true}, PageCase{kMain, "app://localhost/%69ndex.html", true},
        PageCase{kWhatsNew, "app://localhost/whatsnew.html?version=0.2.57&notes=a%26b&theme=light", true},
        PageCase{kWhatsNew, "app://localhost/whatsnew.html", true},
        // Another page, file or folder of the assets is not the window's page.
        PageCase{kMain, "app://localhost/whatsnew.html", false}, PageCase{kWhatsNew, "app://localhost/", false},
        PageCase{kMain, "app://localhost/assets/hero-zorvant.png", false},
        PageCase{kMain, "app://localhost/Index.html", false}, PageCase{kMain, "app://localhost/docs/", false},
        // What replaces a page: a blank or data: document, an error page, another origin.
        PageCase{kMain, "about:blank", false}, PageCase{kMain, "about:blank#app://localhost/", false},
        PageCase{kMain, "data:text/html,<p>app://localhost/index.html", false},
        PageCase{kMain, "chrome-error://chromewebdata/", false}, PageCase{kMain, "", false},
        PageCase{kMain, "http://127.0.0.1:8787/index.html", false},
        // Addresses that only look like the app origin.
        PageCase{kMain, "app://localhost.evil/index.html", false},
        PageCase{kMain, "app://localhost:81/index.html", false},
        PageCase{kMain, "app://user@localhost/index.html", false}, PageCase{kMain, "apps://localhost/", false},
        PageCase{kMain, "app:/localhost/index.html", false},
        // A window whose own address is not an app page has none.
        PageCase{"about:blank", "about:blank", false}));

}  // namespace
}  // namespace zorvant::framework
