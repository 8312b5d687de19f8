/*
 * Checks the program's permission table from several sides: its size and shape, single decisions
 * by command, window and origin, agreement with the command table file, and the helper scopes of
 * the shell commands. Nearly all tests share one authority, resolved on first use and only read
 * afterwards. The last test resolves small sets of its own to check the resolution rules. Adding
 * or removing a permission means updating the counts here as well.
 */
#include "context/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

namespace zorvant::context {
namespace {

using framework::decidePermission;
using framework::PermissionAuthority;

const PermissionAuthority& authority() {
  // Resolved by the first test that asks and kept for the rest; tests must not depend on changing
  // it.
  static const PermissionAuthority a = buildPermissionAuthority();
  return a;
}

TEST(WindowPermissions, TableHolds125CommandsEachWithOneGrant) {
  const auto& a = authority();
  EXPECT_EQ(a.allowed.size(), 125u);
  EXPECT_TRUE(a.denied.empty());
  // Only the execute and stdin_write entries carry a scope, hence two.
  ASSERT_EQ(a.scopes.size(), 2u);
  for (const auto& [name, grants] : a.allowed) {
    ASSERT_EQ(grants.size(), 1u) << name;
    EXPECT_EQ(grants[0].windows, (std::vector<std::string>{"main", "whatsnew"})) << name;
    EXPECT_TRUE(grants[0].local) << name;
  }
  // A grant holds the number of its scope, not the scope itself. The kill command has no scope at
  // all, which is different from having an empty one.
  EXPECT_EQ(a.allowed.at("plugin:shell|execute")[0].scope, 1u);
  EXPECT_EQ(a.allowed.at("plugin:shell|stdin_write")[0].scope, 2u);
  EXPECT_FALSE(a.allowed.at("plugin:shell|kill")[0].scope.has_value());
}

TEST(WindowPermissions, CountsPerModule) {
  std::map<std::string, int> perModule;
  // Skips the 7 characters of "plugin:" and stops at the bar: in "plugin:window|show" the bar is
  // at 13, so 13 - 7 = 6 characters give "window".
  for (const auto& [name, grants] : authority().allowed) perModule[name.substr(7, name.find('|') - 7)]++;
  // The counts add up to the 125 commands of the table. Whole maps are compared, so a module
  // missing from this list fails the test too.
  const std::map<std::string, int> expected{{"app", 8},     {"event", 4},     {"image", 5},         {"menu", 22},
                                            {"path", 8},    {"resources", 1}, {"tray", 12},         {"webview", 6},
                                            {"window", 33}, {"deep-link", 1}, {"notification", 16}, {"process", 2},
                                            {"updater", 4}, {"shell", 3}};
  EXPECT_EQ(perModule, expected);
}

// One request and the expected answer; the strings are literals, so keeping bare pointers is
// enough.
struct Call {
  const char* command;
  const char* window;
  const char* origin;
  bool allowed;
};

class Decision : public ::testing::TestWithParam<Call> {};

TEST_P(Decision, FollowsTheTable) {
  const Call& c = GetParam();
  const auto d = decidePermission(authority(), c.command, c.window, c.origin);
  EXPECT_EQ(d.allowed, c.allowed) << c.command << " in " << c.window << " at " << c.origin;
  // A refusal has to name the command in its error text. For the row with the empty command this
  // holds trivially, since an empty string is found in any text.
  if (!c.allowed) EXPECT_NE(d.error.find(c.command), std::string::npos) << d.error;
  else EXPECT_TRUE(d.error.empty());
}

constexpr const char* kApp = "app://localhost";

// The refused origins include some that start with the full app origin, such as the one with a
// port, so comparing only the beginning would fail here. Command and window names are likewise
// tried in another case and with a trailing space.
INSTANTIATE_TEST_SUITE_P(
    Commands, Decision,
    ::testing::Values(
        // What the web client calls, from both windows.
        Call{"plugin:window|show", "main", kApp, true}, Call{"plugin:window|show", "whatsnew", kApp, true},
        Call{"plugin:window|close", "main", kApp, true}, Call{"plugin:window|close", "whatsnew", kApp, true},
        Call{"plugin:event|listen", "main", kApp, true}, Call{"plugin:event|unlisten", "whatsnew", kApp, true},
        Call{"plugin:webview|create_webview_window", "main", kApp, true},
        Call{"plugin:webview|set_webview_background_color", "main", kApp, true},
        Call{"plugin:webview|set_webview_background_color", "whatsnew", kApp, true},
        Call{"plugin:app|version", "main", kApp, true}, Call{"plugin:deep-link|get_current", "main", kApp, true},
        Call{"plugin:notification|notify", "main", kApp, true},
        Call{"plugin:notification|request_permission", "main", kApp, true},
        Call{"plugin:notification|is_permission_granted", "main", kApp, true},
        Call{"plugin:process|restart", "main", kApp, true}, Call{"plugin:updater|check", "main", kApp, true},
        Call{"plugin:updater|download_and_install", "main", kApp, true},
        Call{"plugin:shell|execute", "main", kApp, true},
        // Not granted.
        Call{"plugin:window|hide", "main", kApp, false}, Call{"plugin:window|minimize", "whatsnew", kApp, false},
        Call{"plugin:window|set_fullscreen", "main", kApp, false},
        Call{"plugin:window|unminimize", "main", kApp, false}, Call{"plugin:shell|open", "main", kApp, false},
        Call{"plugin:shell|spawn", "whatsnew", kApp, false}, Call{"plugin:deep-link|register", "main", kApp, false},
        Call{"plugin:app|app_hide", "main", kApp, false}, Call{"plugin:webview|webview_close", "main", kApp, false},
        // Exact names only.
        Call{"plugin:window|Show", "main", kApp, false}, Call{"plugin:window|show ", "main", kApp, false},
        Call{"window|show", "main", kApp, false}, Call{"", "main", kApp, false},
        // Another label, a label in another case, a foreign origin, an origin that merely looks local.
        Call{"plugin:event|listen", "other", kApp, false}, Call{"plugin:window|show", "Main", kApp, false},
        Call{"plugin:event|listen", "", kApp, false},
        Call{"plugin:event|listen", "main", "https://evil.example", false},
        Call{"plugin:window|show", "whatsnew", "http://localhost", false},
        Call{"plugin:window|show", "main", "app://localhost.evil", false},
        Call{"plugin:window|show", "main", "app://localhost:8080", false},
        Call{"plugin:window|show", "main", "", false}));

// The command table (context/commands.json): a framework command in it is granted to the windows it
// names and to no other; one that names none is refused everywhere.
TEST(WindowPermissions, GrantTheCommandTablesFrameworkCommandsToItsWindowsOnly) {
  std::ifstream in(ZORVANT_CONTEXT_DIR "/commands.json");
  // With exceptions turned off, a missing or malformed file gives a discarded value, which the
  // next line reports as a test failure.
  const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(table.is_discarded());
  std::vector<std::string> labels = windowPermissionSet().windows;
  // A label outside the permission set, so that the loop also covers a window that should get
  // nothing.
  labels.push_back("another-window");
  int framework = 0;
  for (const auto& [name, spec] : table.at("commands").items()) {
    // Commands without this prefix are not looked up in the authority here.
    if (!name.starts_with("plugin:")) continue;
    ++framework;
    const auto windows = spec.at("windows").get<std::vector<std::string>>();
    for (const std::string& label : labels) {
      // Compares in both directions: a command granted to a window that the table leaves out fails
      // just like a named window that is refused.
      const bool named = std::find(windows.begin(), windows.end(), label) != windows.end();
      EXPECT_EQ(decidePermission(authority(), name, label, kApp).allowed, named) << name << " in " << label;
    }
  }
  // Without this the test would pass without checking anything if no name in the file had the
  // prefix.
  EXPECT_GT(framework, 0);
}

// A program as the shell commands would receive it, with the answer expected from the execute
// scope and from the input scope.
struct Program {
  const char* name;
  bool sidecar;
  bool withArgs;
  bool executeAllowed;
  bool inputAllowed;
};

class HelperRule : public ::testing::TestWithParam<Program> {};

TEST_P(HelperRule, OnlyTheSidecarHelperRuns) {
  const Program& p = GetParam();
  const auto exec = decidePermission(authority(), "plugin:shell|execute", "main", kApp);
  const auto input = decidePermission(authority(), "plugin:shell|stdin_write", "main", kApp);
  // The scopes are taken from the decision, so the command itself must be allowed first; otherwise
  // the refusals below would prove nothing about the scope rule.
  ASSERT_TRUE(exec.allowed);
  ASSERT_TRUE(input.allowed);
  EXPECT_EQ(framework::shellProgramAllowed(exec.scopes, p.name, p.sidecar, p.withArgs), p.executeAllowed);
  EXPECT_EQ(framework::shellProgramAllowed(input.scopes, p.name, p.sidecar, p.withArgs), p.inputAllowed);
}

// The first two rows differ only in the arguments: execute accepts both, while input accepts the
// helper only without them. The same name not marked as a sidecar is refused, and so is the name
// with .exe added, since names must match exactly.
INSTANTIATE_TEST_SUITE_P(Programs, HelperRule,
                         ::testing::Values(Program{kHelperSidecar, true, true, true, false},
                                           Program{kHelperSidecar, true, false, true, true},
                                           Program{kHelperSidecar, false, true, false, false},
                                           Program{kHelperSidecar, false, false, false, false},
                                           Program{"binaries/zorvant-screenshare.exe", true, false, false, false},
                                           Program{"/bin/sh", true, true, false, false},
                                           Program{"sh", false, false, false, false},
                                           Program{"", true, false, false, false}));

TEST(WindowPermissions, NoScopesWithoutAGrant) {
  const auto d = decidePermission(authority(), "plugin:shell|execute", "other", kApp);
  EXPECT_FALSE(d.allowed);
  // The refused decision brings no usable scope, and without one even the genuine helper is turned
  // down.
  EXPECT_FALSE(framework::shellProgramAllowed(d.scopes, kHelperSidecar, true, true));
}

// Starts from the default window permissions and denies one command of them. The title command is
// refused although default would grant it, while is_visible stays allowed.
TEST(PermissionResolution, DenyEntriesWinAndUnknownNamesFail) {
  using framework::PermissionEntry;
  framework::PermissionSet set;
  set.windows = {"main"};
  set.entries = {PermissionEntry{"core:window", "default", std::nullopt}};
  set.denied = {PermissionEntry{"core:window", "allow-title", std::nullopt}};
  const auto a = framework::resolvePermissions(framework::builtinManifests(), set);
  EXPECT_TRUE(decidePermission(a, "plugin:window|is_visible", "main", kApp).allowed);
  EXPECT_FALSE(decidePermission(a, "plugin:window|title", "main", kApp).allowed);

  // The three cases are an unknown manifest, an unknown permission in a known manifest, and a bare
  // command name: show exists as a command, but its permission is called allow-show.
  for (const auto& bad : {PermissionEntry{"core:nothing", "default", std::nullopt},
                          PermissionEntry{"core:window", "allow-fly", std::nullopt},
                          PermissionEntry{"core:window", "show", std::nullopt}}) {
    // Each bad entry gets a set of its own, so one failure cannot hide that another entry was
    // accepted.
    framework::PermissionSet s;
    s.windows = {"main"};
    s.entries = {bad};
    EXPECT_THROW(framework::resolvePermissions(framework::builtinManifests(), s), std::invalid_argument)
        << bad.manifest << ":" << bad.permission;
  }
}

}  // namespace
}  // namespace zorvant::context
