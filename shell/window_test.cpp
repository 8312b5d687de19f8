/*
 * Checks the window and tray controllers without a display, by comparing the order of what they
 * do. A Fixture wires both controllers to a FakeWindow, and window operations and emitted events
 * go into one log, so a test can tell whether an event came before or after a show or hide.
 * Payloads and exit codes are kept in separate lists. The table tests build a new Fixture for each
 * case, so no state leaks between cases.
 */
#include "shell/window.h"

#include <gtest/gtest.h>

#include "shell/tray.h"

namespace zorvant::shell {
namespace {

// Records every operation and keeps the visible/minimised state the operations imply.
class FakeWindow : public MainWindowOps {
 public:
  bool exists() const override { return present; }
  // Showing a window that is not present is logged but leaves it invisible.
  void show() override { log.push_back("show"), visible = present; }
  void hide() override { log.push_back("hide"), visible = false; }
  void minimize() override { log.push_back("minimize"), minimized = true; }
  void unminimize() override { log.push_back("unminimize"), minimized = false; }
  void setFocus() override { log.push_back("focus"); }
  bool isVisible() const override { return visible; }

  bool present = true;
  bool visible = false;
  bool minimized = false;
  std::vector<std::string> log;
};

// The order of the members matters: controller binds to window, and tray binds to controller, so
// each must be declared after what it refers to. The callbacks capture this, so a Fixture must
// stay where it was built and not be copied.
struct Fixture {
  FakeWindow window;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  bool trayHost = true;
  std::vector<int> exits;
  MainWindowController controller{window,
                                  [this](const std::string& e, const nlohmann::ordered_json& p) {
                                    events.emplace_back(e, p);
                                    // Events share the window's log, with a prefix, so that their
                                    // order against the operations can be compared.
                                    window.log.push_back("emit " + e);
                                  },
                                  [this] { return trayHost; }};
  TrayController tray{controller, [this](int code) { exits.push_back(code); }};
};

using Log = std::vector<std::string>;

TEST(MainWindow, ClosingTellsThePagesBeforeHidingOrMinimising) {
  for (const bool host : {true, false}) {
    Fixture f;
    f.trayHost = host;
    f.window.visible = true;
    f.controller.closeRequested();
    EXPECT_EQ(f.window.log, (Log{"emit zorvant://window-closing", host ? "hide" : "minimize"})) << host;
    ASSERT_EQ(f.events.size(), 1u);
    // The nullptr passed by closeRequested() arrives as a JSON null.
    EXPECT_TRUE(f.events[0].second.is_null());
  }
}

TEST(MainWindow, DelayedShow) {
  struct Case {
    const char* name;
    bool present, visible, closedFirst;
    Log log;
  };
  // In the third case the close hides the window first, so it is invisible when delayedShow()
  // runs; only the remembered close keeps "show" out of the log.
  for (const Case& c :
       {Case{"never shown", true, false, false, {"show"}}, Case{"shown by the page", true, true, false, {}},
        Case{"closed by the user since", true, true, true, {"emit zorvant://window-closing", "hide"}},
        Case{"no window", false, false, false, {}}}) {
    Fixture f;
    f.window.present = c.present;
    f.window.visible = c.visible;
    if (c.closedFirst) f.controller.closeRequested();
    f.controller.delayedShow();
    // The fallback only shows: no restore, no focus.
    EXPECT_EQ(f.window.log, c.log) << c.name;
  }
}

TEST(MainWindow, FocusShowsRestoresAndFocusesInThatOrder) {
  Fixture f;
  f.controller.focus();
  EXPECT_EQ(f.window.log, (Log{"show", "unminimize", "focus"}));
  Fixture gone;
  gone.window.present = false;
  gone.controller.focus();
  EXPECT_TRUE(gone.window.log.empty());
}

TEST(MainWindow, SecondStart) {
  struct Case {
    std::vector<std::string> args;
    Log log;
    std::optional<std::string> current;
  };
  const Log forward{"show", "unminimize", "focus"};
  // Builds the expected log around the three focus steps: with({}, {"emit deep-link"}) gives show,
  // unminimize, focus, emit deep-link.
  auto with = [&](std::initializer_list<std::string> before, std::initializer_list<std::string> after) {
    Log l(before);
    l.insert(l.end(), forward.begin(), forward.end());
    l.insert(l.end(), after);
    return l;
  };
  // The cases separate the two lookups. A lone lower-case link satisfies both. After "-x" only the
  // plain search finds the link, and current() stays empty. The upper-case scheme is accepted by
  // the link state, which stores it in lower case, but not by the plain search.
  for (const Case& c : {
           Case{{"zorvant", "zorvant://invite/abc"},
                with({"emit deep-link://new-url"}, {"emit deep-link"}),
                "zorvant://invite/abc"},
           Case{{"zorvant"}, with({}, {}), std::nullopt},
           Case{{"zorvant", "-x", "zorvant://invite/b"}, with({}, {"emit deep-link"}), std::nullopt},
           Case{{"zorvant", "ZORVANT://invite/c"}, with({"emit deep-link://new-url"}, {}), "zorvant://invite/c"},
       }) {
    Fixture f;
    framework::DeepLinkState links({"zorvant"});
    f.controller.secondStart(c.args, &links);
    EXPECT_EQ(f.window.log, c.log) << c.args.back();
    EXPECT_EQ(links.current(), c.current);
  }

  Fixture f;
  framework::DeepLinkState links({"zorvant"});
  // With two links the link state accepts neither, while the plain search still reports the first,
  // so a single event is expected.
  f.controller.secondStart({"zorvant", "zorvant://a", "zorvant://b"}, &links);
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0], (std::pair<std::string, nlohmann::ordered_json>{"deep-link", "zorvant://a"}));

  Fixture one;
  // The same link state is used again, which shows that the line with two links does not block a
  // later valid one. The first payload is an array of links, the second a bare string.
  one.controller.secondStart({"zorvant", "zorvant://invite/abc"}, &links);
  ASSERT_EQ(one.events.size(), 2u);
  EXPECT_EQ(one.events[0].second, nlohmann::ordered_json::array({"zorvant://invite/abc"}));
  EXPECT_EQ(one.events[1].second, "zorvant://invite/abc");
}

// focus() returns early when the window is absent, so the log holds the two events with no
// operation between them.
TEST(MainWindow, SecondStartStillEmitsWithoutAWindow) {
  Fixture f;
  f.window.present = false;
  framework::DeepLinkState links({"zorvant"});
  f.controller.secondStart({"zorvant", "zorvant://invite/abc"}, &links);
  EXPECT_EQ(f.window.log, (Log{"emit deep-link://new-url", "emit deep-link"}));
}

TEST(Tray, MenuHasTheItemsInOrder) {
  std::vector<std::string> ids;
  for (const auto& e : trayMenu()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"show", "", "status_online", "status_idle", "status_dnd", "status_offline",
                                           "", "quit"}));
  // Index 4 counts the first separator: show, separator, online, idle, dnd.
  EXPECT_EQ(trayMenu()[4].text, "Статус: не беспокоить");
}

TEST(Tray, MenuItems) {
  struct Case {
    const char* id;
    std::optional<std::string> status;
    bool focuses;
    bool quits;
  };
  // The last three cases must do nothing: ids are case-sensitive, an unlisted status is ignored,
  // and the empty id is the one the separators carry.
  for (const Case& c : {Case{"show", std::nullopt, true, false}, Case{"status_online", "online", true, false},
                        Case{"status_idle", "idle", true, false}, Case{"status_dnd", "dnd", true, false},
                        Case{"status_offline", "offline", true, false}, Case{"quit", std::nullopt, false, true},
                        Case{"Quit", std::nullopt, false, false}, Case{"status_away", std::nullopt, false, false},
                        Case{"", std::nullopt, false, false}}) {
    Fixture f;
    f.tray.menuChosen(c.id);
    if (c.status) {
      ASSERT_EQ(f.events.size(), 1u) << c.id;
      EXPECT_EQ(f.events[0].first, "zorvant://presence-status");
      EXPECT_EQ(f.events[0].second, *c.status);
    } else {
      EXPECT_TRUE(f.events.empty()) << c.id;
    }
    const Log focusLog{"show", "unminimize", "focus"};
    Log ops;
    // Drops the event entries, since a status choice logs its emit before the focus steps; the
    // event itself is checked above through events.
    for (const auto& op : f.window.log)
      if (op.rfind("emit", 0) != 0) ops.push_back(op);
    EXPECT_EQ(ops, c.focuses ? focusLog : Log{}) << c.id;
    EXPECT_EQ(f.exits, c.quits ? std::vector<int>{0} : std::vector<int>{}) << c.id;
  }
}

TEST(Tray, OnlyALeftClickBringsTheWindowForward) {
  Fixture f;
  f.tray.activated(framework::TrayActivation::Other);
  EXPECT_TRUE(f.window.log.empty());
  f.tray.activated(framework::TrayActivation::LeftClick);
  EXPECT_EQ(f.window.log, (Log{"show", "unminimize", "focus"}));
}

}  // namespace
}  // namespace zorvant::shell
