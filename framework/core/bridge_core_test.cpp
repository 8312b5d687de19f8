/*
 * Checks the parts a bridge call passes through: the responder that carries one reply, the router
 * that picks a handler, and the registry of event subscriptions. Replies are captured as pairs of
 * success flag and JSON text, so the tests compare the exact text a caller gets. Permission checks
 * and handlers are small lambdas that count or record their calls.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/core/command_router.h"
#include "framework/core/event_registry.h"

namespace zorvant::framework {
namespace {

struct Settled {
  std::vector<std::pair<bool, std::string>> calls;
};

// The responder keeps a reference to `out`, so the Settled must outlive it.
ResponderPtr recorder(Settled& out, const std::string& command = "c") {
  return std::make_shared<Responder>(command, [&out](bool ok, std::string json) { out.calls.emplace_back(ok, json); });
}

// The first settlement wins and later ones return false. Leaving the inner scope drops a settled
// responder, which must add no second call; the one dropped unsettled rejects by itself, naming
// its command.
TEST(Responder, SettlesExactlyOnceAndRejectsWhenDroppedUnsettled) {
  Settled a;
  {
    auto r = recorder(a);
    EXPECT_TRUE(r->resolve(ReplyJson::array({1})));
    EXPECT_FALSE(r->reject("late"));
    EXPECT_FALSE(r->resolve(nullptr));
  }
  EXPECT_EQ(a.calls, (std::vector<std::pair<bool, std::string>>{{true, "[1]"}}));

  Settled b;
  recorder(b, "start_native_screen_share").reset();
  ASSERT_EQ(b.calls.size(), 1u);
  EXPECT_FALSE(b.calls[0].first);
  EXPECT_EQ(b.calls[0].second, "\"command start_native_screen_share ended without a reply\"");

  // Racing settlements from several threads: one wins.
  Settled c;
  std::mutex m;
  // The callback locks so that the vector stays intact even if the once-only rule broke and two
  // threads got through; the count would then show it.
  auto r = std::make_shared<Responder>("c", [&](bool ok, std::string json) {
    std::lock_guard lock(m);
    c.calls.emplace_back(ok, json);
  });
  std::vector<std::thread> threads;
  // Odd numbers resolve and even ones reject, so both kinds of settlement race. Each thread holds
  // its own reference to the responder.
  for (int i = 0; i < 8; ++i) threads.emplace_back([r, i] { i % 2 ? r->resolve(i) : r->reject("x"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(c.calls.size(), 1u);
}

// The lone byte 0xFF is not valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD, so the reply
// stays valid JSON.
TEST(Responder, RejectionsAreJsonStringsEvenForInvalidUtf8) {
  Settled s;
  recorder(s)->reject("bad \xff text");
  EXPECT_EQ(s.calls.at(0).second, "\"bad \xEF\xBF\xBD text\"");
}

TEST(CommandRouter, FrameworkCommandsPassThePermissionCheckAndDefaultToDenied) {
  CommandRouter router;
  int ran = 0;
  router.registerCommand("plugin:window|show", [&](const InvokeRequest&, const ResponderPtr& r) {
    ++ran;
    r->resolve(nullptr);
  });
  router.setProgramHandler([](const InvokeRequest&, const ResponderPtr&) { return false; });
  // No permission check is set yet, so even a registered command is refused.
  InvokeRequest request{"plugin:window|show", nlohmann::json::object(), false, "main", "app://localhost"};
  Settled denied;
  router.dispatch(request, recorder(denied));
  EXPECT_EQ(denied.calls.at(0).second, "\"command plugin:window|show not allowed\"");
  EXPECT_EQ(ran, 0);

  std::vector<std::string> asked;
  router.setPermissionCheck([&](std::string_view c, std::string_view label, std::string_view origin) {
    asked.push_back(std::string(c) + " " + std::string(label) + " " + std::string(origin));
    return label == "main";
  });
  Settled allowed, unknown, otherWindow;
  router.dispatch(request, recorder(allowed));
  // The window "main" passes the check, so the missing registration shows as "not found" rather
  // than "not allowed".
  request.command = "plugin:nothing|here";
  router.dispatch(request, recorder(unknown));
  request.command = "plugin:window|show";
  request.windowLabel = "whatsnew";
  router.dispatch(request, recorder(otherWindow));
  EXPECT_EQ(allowed.calls.at(0), (std::pair<bool, std::string>{true, "null"}));
  EXPECT_EQ(unknown.calls.at(0).second, "\"command plugin:nothing|here not found\"");
  EXPECT_EQ(otherWindow.calls.at(0).second, "\"command plugin:window|show not allowed\"");
  // Four dispatches, one run: the others were stopped by the absent check, the unknown name and
  // the window label.
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(asked.front(), "plugin:window|show main app://localhost");
}

TEST(CommandRouter, AThrowingHandlerRejectsInsteadOfEscaping) {
  CommandRouter router;
  // The return type is spelled out because a body that only throws would deduce void, which does
  // not fit a handler returning bool.
  router.setProgramHandler([](const InvokeRequest&, const ResponderPtr&) -> bool { throw std::runtime_error("boom"); });
  Settled s;
  router.dispatch({"x", {}, false, "main", "app://localhost"}, recorder(s));
  EXPECT_EQ(s.calls.at(0), (std::pair<bool, std::string>{false, "\"boom\""}));
}

TEST(EventRegistry, OnlySubscribedPagesReceiveAndForgottenPagesNothing) {
  EventRegistry events;
  EXPECT_TRUE(events.listen(1, "deep-link"));
  EXPECT_TRUE(events.listen(2, "deep-link"));
  EXPECT_TRUE(events.listen(2, "zorvant://presence-status"));
  // Refused names: empty, with a space, with a newline, with angle brackets, and with letters
  // outside ASCII.
  for (const char* bad : {"", "a b", "x\n", "ev<t>", "имя"}) EXPECT_FALSE(events.listen(3, bad)) << bad;
  EXPECT_EQ(events.listeners("deep-link"), (std::vector<PageId>{1, 2}));
  events.unlisten(1, "deep-link");
  // Forgetting page 2 removes both of its subscriptions, while unlisten() above removed a single
  // one.
  events.forgetPage(2);
  EXPECT_TRUE(events.listeners("deep-link").empty());
  EXPECT_TRUE(events.listeners("zorvant://presence-status").empty());
  EXPECT_TRUE(events.listeners("unknown").empty());
}

}  // namespace
}  // namespace zorvant::framework
