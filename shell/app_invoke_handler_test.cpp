/*
 * Sends calls through a CommandRouter into appInvokeHandler, with fakes for the opener, the
 * process list and the screen share, and checks both the reply and what reached the fakes. The
 * fixture's task runner only queues, so call() dispatches, runs the queue and then returns the
 * reply. The fakes keep their records for the whole of a test, which is how a test shows that a
 * refused call ran nothing. Tests that look at the moment between dispatch and task go to the
 * router directly.
 */
#include "shell/app_invoke_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "framework/core/command_router.h"

namespace zorvant::shell {
namespace {

using framework::InvokeRequest;
using framework::Responder;
using nlohmann::json;

// count stands beside settled so that a second settlement, which would overwrite ok and value, can
// still be noticed.
struct Reply {
  bool settled = false;
  bool ok = false;
  json value;
  int count = 0;
};

// Notes the address before answering, so an attempt that fails through failWith is recorded too.
class FakeOpener : public ExternalOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    opened.push_back(url);
    return failWith;
  }
  std::vector<std::string> opened;
  std::optional<std::string> failWith;
};

class FakeProcesses : public processes::ProcessSource {
 public:
  std::vector<processes::ProcessEntry> list() override { return entries; }
  // Two spellings of one name and a process without a start time: merged, they give game.exe with
  // 300 and bash with 0.
  std::vector<processes::ProcessEntry> entries{{"Game.exe", 100}, {"game.exe", 300}, {"bash", std::nullopt}};
};

// Records what reached the screen-share bodies, so a test sees that a refused call ran nothing.
class RecordingScreenShare : public capture::ScreenShareCommands {
 public:
  std::vector<capture::CaptureSource> listCaptureSources() override {
    // The second id, 0x1234, appears in the expected reply as 4660.
    return {{7, "screen", "Экран 1", "", std::nullopt, true},
            {0x1234, "window", "Doc", "editor", "data:image/jpeg;base64,AA", false}};
  }
  bool markCaptureWindow(std::uint32_t id) override {
    calls.push_back("mark " + std::to_string(id));
    // Marking answers true and unmarking false, so a mix-up of the two commands shows in the
    // replies.
    return true;
  }
  bool unmarkCaptureWindow(std::uint32_t id) override {
    calls.push_back("unmark " + std::to_string(id));
    return false;
  }
  void stopNativeScreenShare(capture::ScreenShareState& s) override {
    calls.push_back("stop");
    // Keeps the address alone, to be compared with the state the fixture put into the services.
    stateSeen = &s;
  }
  void setNativeScreenHeight(capture::ScreenShareState& s, std::uint32_t height) override {
    calls.push_back("height " + std::to_string(height));
    stateSeen = &s;
  }
  std::optional<std::string> startNativeScreenShare(capture::ScreenShareState& s,
                                                    const capture::ScreenShareArgs& start) override {
    // One line holds the eight arguments in a fixed order, so a swapped pair changes the text.
    calls.push_back("start " + start.url + " " + start.token + " " + start.kind + " " + std::to_string(start.id) + " " +
                    std::to_string(start.height) + " " + std::to_string(start.maxHeight) + " " +
                    std::to_string(start.fps) + " " + (start.audio ? "audio" : "mute"));
    stateSeen = &s;
    return startError;
  }
  std::vector<std::string> calls;
  capture::ScreenShareState* stateSeen = nullptr;
  std::optional<std::string> startError;
};

// The members declared at the end have their initial values before the constructor body runs, so
// the body can wire them together. The lambdas keep the fixture's address, which lasts for the
// whole test.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    services->opener = opener;
    services->processes = procs;
    services->screenShare = screen;
    services->state = state;
    // Queues the task instead of running it, which lets a test look at the reply before the task
    // has run.
    services->runTask = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    router.setProgramHandler(
        [this](const InvokeRequest& r, const framework::ResponderPtr& p) { return appInvokeHandler(r, p, services); });
  }

  // Dispatches one call from a page at the given origin, runs queued tasks, returns the reply.
  Reply call(const std::string& command, const std::string& argsJson = "{}",
             const std::string& origin = "app://localhost", const std::string& windowLabel = "main") {
    // The responder's callback shares ownership of the reply, so a late settlement would still
    // write to live memory.
    auto reply = std::make_shared<Reply>();
    InvokeRequest request;
    request.command = command;
    // Throws on malformed JSON, so callers must pass valid text, even for arguments meant to be
    // refused.
    request.args = json::parse(argsJson);
    request.origin = origin;
    request.windowLabel = windowLabel;
    {
      // The surrounding block drops this reference before the tasks run, so a queued task has to
      // settle through its own.
      auto responder = std::make_shared<Responder>(command, [reply](bool ok, std::string text) {
        reply->settled = true;
        reply->ok = ok;
        reply->value = json::parse(text);
        ++reply->count;
      });
      router.dispatch(request, responder);
    }
    // The queue is emptied before the first task runs; a task that queued another would add to the
    // member and not to the list being walked.
    for (auto& task : std::exchange(tasks, {})) task();
    return *reply;
  }

  std::string rejection(const std::string& command, const std::string& argsJson) {
    const Reply r = call(command, argsJson);
    EXPECT_TRUE(r.settled);
    EXPECT_FALSE(r.ok) << r.value.dump();
    // A reply that is not a text is returned as its JSON, so the caller's comparison fails with a
    // readable value instead of an exception.
    return r.value.is_string() ? r.value.get<std::string>() : r.value.dump();
  }

  std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
  std::shared_ptr<FakeProcesses> procs = std::make_shared<FakeProcesses>();
  std::shared_ptr<RecordingScreenShare> screen = std::make_shared<RecordingScreenShare>();
  std::shared_ptr<capture::ScreenShareState> state = std::make_shared<capture::ScreenShareState>();
  std::shared_ptr<ShellServices> services = std::make_shared<ShellServices>();
  std::vector<std::function<void()>> tasks;
  framework::CommandRouter router;
};

// The four numbers differ, so an argument stored in the wrong field shows in the recorded call.
constexpr const char* kValidStart =
    R"({"url":"wss://m","token":"t","kind":"screen","id":1,"height":720,"maxHeight":1080,"fps":30,"audio":true})";

TEST_F(DispatcherTest, EveryCommandRepliesWithItsJsonFromTheAppOrigin) {
  struct Case {
    const char* command;
    const char* args;
    const char* reply;
  };
  // The ids 4294967295 and 0 are the two ends of the u32 range, and a height of 0 passes as well:
  // the handler checks the type and range, not the meaning.
  const Case cases[] = {
      {"open_external", R"({"url":"https://example.org/a b"})", "null"},
      {"list_capture_sources", "{}",
       R"([{"id":7,"kind":"screen","title":"Экран 1","app_name":"","thumbnail":null,"is_primary":true},)"
       R"({"id":4660,"kind":"window","title":"Doc","app_name":"editor","thumbnail":"data:image/jpeg;base64,AA","is_primary":false}])"},
      {"mark_capture_window", R"({"id":4294967295})", "true"},
      {"unmark_capture_window", R"({"id":0})", "false"},
      {"stop_native_screen_share", "{}", "null"},
      {"set_native_screen_height", R"({"height":0})", "null"},
      {"start_native_screen_share", kValidStart, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Reply r = call(c.command, c.args);
    ASSERT_TRUE(r.settled);
    EXPECT_TRUE(r.ok) << r.value.dump();
    // Compared as text: the records' key order is part of the reply.
    EXPECT_EQ(r.value.dump(), json::parse(c.reply).dump());
    EXPECT_EQ(r.count, 1);
  }
  // The order is that of the table above. Opening an address and listing sources leave no mark
  // here, so seven cases give five entries.
  EXPECT_THAT(screen->calls, ::testing::ElementsAre("mark 4294967295", "unmark 0", "stop", "height 0",
                                                    "start wss://m t screen 1 720 1080 30 audio"));
  EXPECT_EQ(screen->stateSeen, state.get());
  // The space in the address arrives as it was sent; the handler does not encode it.
  EXPECT_THAT(opener->opened, ::testing::ElementsAre("https://example.org/a b"));
}

// The command table (context/commands.json) that the page's typed calls are generated from: every
// program command in it is one of the eight, from any window at the app origin, taking exactly the
// table's keys, each of the table's type.
json programCommandsOfTheTable() {
  std::ifstream in(ZORVANT_COMMAND_TABLE);
  // With exceptions turned off, a missing file or bad JSON gives a discarded value, which the next
  // check reports as a test failure.
  const json table = json::parse(in, nullptr, false);
  json program = json::object();
  if (table.is_discarded() || !table.contains("commands")) {
    ADD_FAILURE() << "cannot read " << ZORVANT_COMMAND_TABLE;
    return program;
  }
  // Plugin commands are left out because the router answers them and not appInvokeHandler.
  for (const auto& [name, spec] : table["commands"].items())
    if (!name.starts_with("plugin:")) program[name] = spec;
  return program;
}

// A value of the table's type that every command takes (a text is an address open_external opens),
// and one of another JSON type.
std::pair<json, json> valueAndMismatch(const json& type) {
  // The mismatches look convertible on purpose: "1" for a number and 1 for a flag must be refused,
  // not converted.
  if (type == "string") return {"https://example.org/", 7};
  if (type == "u32") return {1, "1"};
  if (type == "boolean") return {true, 1};
  // A type without a sample fails the test here, so a new type in the table cannot pass unnoticed.
  ADD_FAILURE() << "no sample of the type " << type.dump();
  return {nullptr, nullptr};
}

TEST_F(DispatcherTest, TakesTheKeysOfTheCommandTable) {
  const json program = programCommandsOfTheTable();
  // Without this check an unreadable or empty table would leave the loop with nothing to test.
  EXPECT_FALSE(program.empty());
  for (const auto& [name, spec] : program.items()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(spec["windows"], "any");
    json args = json::object();
    for (const auto& [key, type] : spec["args"].items()) {
      // A key ending in ? would be optional, but the handler's reads have no optional form.
      ASSERT_FALSE(key.ends_with("?")) << "the program's commands take every key";
      args[key] = valueAndMismatch(type).first;
    }
    // The same arguments must succeed under each label, since the table allows any window.
    for (const char* label : {"main", "whatsnew", "another-window"}) {
      const Reply r = call(name, args.dump(), "app://localhost", label);
      EXPECT_TRUE(r.ok) << label << ": " << r.value.dump();
    }
    for (const auto& [key, type] : spec["args"].items()) {
      SCOPED_TRACE(key);
      // One key is removed from an otherwise valid set, so the error can name no other key.
      json without = args;
      without.erase(key);
      EXPECT_EQ(rejection(name, without.dump()), "command " + name + " missing required key " + key);
      json mismatched = args;
      // The key stays present with a value of another type, which has to give the type error and
      // not the missing-key one.
      mismatched[key] = valueAndMismatch(type).second;
      EXPECT_THAT(rejection(name, mismatched.dump()),
                  ::testing::StartsWith("invalid args `" + key + "` for command `" + name + "`: invalid type: "));
    }
  }
}

TEST_F(DispatcherTest, RunningProcessesMergeNamesAndIgnoreArguments) {
  // The handler reads no argument for this command, so even a list, null or a text in place of the
  // object is accepted.
  for (const char* args : {"{}", R"({"x":1,"app":null,"state":{}})", "[1,2]", "null", "\"text\""}) {
    SCOPED_TRACE(args);
    const Reply r = call("list_running_processes", args);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.value.is_array());
    // Collected into a map because the order of the list is not part of this test.
    std::map<std::string, std::uint64_t> got;
    for (const auto& entry : r.value) {
      EXPECT_EQ(entry.begin().key(), "name");  // name first, then start_time
      got[entry["name"]] = entry["start_time"].get<std::uint64_t>();
    }
    EXPECT_EQ(got, (std::map<std::string, std::uint64_t>{{"game.exe", 300}, {"bash", 0}}));
  }
}

TEST_F(DispatcherTest, NamesMatchExactly) {
  // Differences of case, surrounding space, one character less or more, and a trailing newline:
  // none is trimmed or folded. The empty name is refused too, with two spaces in the message.
  for (const char* name : {"Open_external", "open_external ", " open_external", "OPEN_EXTERNAL", "open_externa",
                           "open_external_", "list_running_processes\n", "", "plugin_open_external"}) {
    SCOPED_TRACE(name);
    // The arguments are valid for open_external, so the name alone causes the refusal.
    EXPECT_EQ(rejection(name, R"({"url":"https://x"})"), std::string("command ") + name + " not found");
  }
  EXPECT_TRUE(opener->opened.empty());
}

TEST_F(DispatcherTest, OtherOriginsAreRefusedBeforeAnythingRuns) {
  for (const char* origin : {"null", "https://evil.example", "app://localhost:8080", "app://localhost.evil",
                             "http://localhost", "APP://LOCALHOST", ""}) {
    SCOPED_TRACE(origin);
    // The unknown name gets the same refusal as the real ones, so the origin is judged before the
    // name is looked up.
    for (const char* command : {"open_external", "list_running_processes", "start_native_screen_share", "unknown"}) {
      const Reply r = call(command, kValidStart, origin);
      ASSERT_TRUE(r.settled);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.value, std::string("command ") + command + " not allowed");
    }
  }
  EXPECT_TRUE(opener->opened.empty());
  EXPECT_TRUE(screen->calls.empty());
}

TEST_F(DispatcherTest, U32ArgumentsAcceptOnlyJsonIntegersInRange) {
  struct Case {
    const char* height;
    const char* expected;  // nullptr: accepted
  };
  // 18446744073709551616 is 2^64, one more than the largest 64-bit integer, so the parser stores
  // it as a floating-point number and the error speaks of a type. 4294967296 still fits an integer
  // and fails on its range. 720.0 is refused although its value is whole.
  const Case cases[] = {
      {"0", nullptr},
      {"4294967295", nullptr},
      {"720", nullptr},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"18446744073709551616", "invalid type: floating point"},
      {"720.0", "invalid type: floating point `720.0`, expected u32"},
      {"720.5", "invalid type: floating point `720.5`, expected u32"},
      {"7.2e2", "invalid type: floating point"},
      {"\"720\"", "invalid type: string \"720\", expected u32"},
      {"null", "invalid type: null, expected u32"},
      {"true", "invalid type: boolean `true`, expected u32"},
      {"[720]", "invalid type: sequence, expected u32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    // The number is pasted in as text so that its spelling, such as 7.2e2, reaches the parser
    // unchanged.
    const Reply r = call("set_native_screen_height", std::string(R"({"height":)") + c.height + "}");
    if (c.expected == nullptr) {
      EXPECT_TRUE(r.ok) << r.value.dump();
      continue;
    }
    // Must hold before the text is read, since an accepted call replies with null and get would
    // throw.
    ASSERT_FALSE(r.ok);
    const std::string text = r.value.get<std::string>();
    EXPECT_THAT(text, ::testing::StartsWith("invalid args `height` for command `set_native_screen_height`: "));
    EXPECT_THAT(text, ::testing::HasSubstr(c.expected));
  }
  // Three accepted heights and nothing else: the refused calls never reached the screen share.
  EXPECT_THAT(screen->calls, ::testing::ElementsAre("height 0", "height 4294967295", "height 720"));
}

TEST_F(DispatcherTest, TextAndFlagArgumentsTakeTheirOwnJsonTypesOnly) {
  struct Case {
    const char* field;
    const char* value;
    bool accepted;
  };
  // An empty or blank url is accepted here because the handler checks only its type for this
  // command; the allowed-address check belongs to open_external.
  const Case cases[] = {
      {"url", R"("")", true}, {"url", R"("  ")", true},      {"url", "null", false},   {"url", "5", false},
      {"url", "[]", false},   {"url", "{}", false},          {"audio", "false", true}, {"audio", "0", false},
      {"audio", "1", false},  {"audio", R"("true")", false}, {"audio", "null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    // Parsed afresh in each round, so one changed field never carries over to the next case.
    json args = json::parse(kValidStart);
    args[c.field] = json::parse(c.value);
    // Cleared so that the emptiness check below speaks of this call alone.
    screen->calls.clear();
    const Reply r = call("start_native_screen_share", args.dump());
    EXPECT_EQ(r.ok, c.accepted) << r.value.dump();
    if (!c.accepted) {
      EXPECT_THAT(r.value.get<std::string>(), ::testing::StartsWith(std::string("invalid args `") + c.field +
                                                                    "` for command `start_native_screen_share`"));
      EXPECT_TRUE(screen->calls.empty());
    }
  }
}

TEST_F(DispatcherTest, MissingKeysAreNamedInTheirOrder) {
  // Each key removed in turn: the first missing one in the command's order is named.
  for (const char* key : {"url", "token", "kind", "id", "height", "maxHeight", "fps", "audio"}) {
    SCOPED_TRACE(key);
    // Seven keys stay valid, so the message has to name the one that was removed.
    json args = json::parse(kValidStart);
    args.erase(key);
    EXPECT_EQ(rejection("start_native_screen_share", args.dump()),
              std::string("command start_native_screen_share missing required key ") + key);
  }
  // The key is spelled maxheight here, which counts as missing: argument names are matched with
  // their case.
  EXPECT_EQ(rejection("start_native_screen_share",
                      R"({"url":"x","token":"t","kind":"k","id":1,"height":2,"maxheight":3,"fps":4,"audio":true})"),
            "command start_native_screen_share missing required key maxHeight");
  EXPECT_EQ(rejection("open_external", "{}"), "command open_external missing required key url");
  // A list or null in place of the object has no keys, so the first key the command reads is the
  // one reported.
  EXPECT_EQ(rejection("open_external", R"(["https://x"])"), "command open_external missing required key url");
  EXPECT_EQ(rejection("mark_capture_window", "null"), "command mark_capture_window missing required key id");
  // Every call above was refused, so neither a start nor a mark may have been recorded.
  EXPECT_TRUE(screen->calls.empty());
}

TEST_F(DispatcherTest, StartRunsAsATaskAndItsArgumentErrorsComeFromThere) {
  // Set from the beginning, yet the first call must fail with the argument error instead: the body
  // that returns this text is not reached until the arguments are complete.
  screen->startError = "No such file or directory (os error 2)";
  InvokeRequest request;
  request.command = "start_native_screen_share";
  // url is present and token is not, so the error has to name the second key of the command's
  // order.
  request.args = json::parse(R"({"url":"x"})");
  request.origin = "app://localhost";
  auto reply = std::make_shared<Reply>();
  auto responder = std::make_shared<Responder>(request.command, [reply](bool ok, std::string text) {
    reply->settled = true;
    reply->ok = ok;
    reply->value = json::parse(text);
  });
  // call() would run the queue at once, so this test dispatches by hand to see the unsettled reply
  // first.
  router.dispatch(request, responder);
  EXPECT_FALSE(reply->settled);  // the dispatcher returned before the task ran
  ASSERT_EQ(tasks.size(), 1u);
  // With the test's own reference gone, the task has to settle through the copy it captured.
  responder.reset();
  tasks.front()();
  // A task left in the queue would be run a second time by the next call() and settle the same
  // responder again.
  tasks.clear();
  EXPECT_TRUE(reply->settled);
  EXPECT_EQ(reply->value, "command start_native_screen_share missing required key token");

  EXPECT_EQ(rejection("start_native_screen_share", kValidStart), "No such file or directory (os error 2)");
}

TEST_F(DispatcherTest, AppAndStateKeysFromThePageChangeNothing) {
  const Reply r = call("set_native_screen_height", R"({"height":5,"state":{"helper":1},"app":"x"})");
  EXPECT_TRUE(r.ok);
  // The state passed to the body is still the fixture's object; the state key sent by the page is
  // never read.
  EXPECT_EQ(screen->stateSeen, state.get());
}

TEST_F(DispatcherTest, BinaryBodiesAreRefusedNamingTheFirstKey) {
  InvokeRequest request;
  request.command = "open_external";
  // No arguments are set at all; the flag alone makes the first argument read fail.
  request.binaryBody = true;
  request.origin = "app://localhost";
  std::string text;
  // Capturing text by reference works because this command settles before dispatch returns.
  router.dispatch(request, std::make_shared<Responder>("open_external", [&](bool, std::string t) {
                    text = json::parse(t).get<std::string>();
                  }));
  EXPECT_EQ(text,
            "invalid args `url` for command `open_external`: expected a value for key `url` but the call carried a "
            "binary body");
  // The request still carries the binary flag. A command that reads no argument never looks at a
  // body, so it succeeds.
  request.command = "list_running_processes";
  bool ok = false;
  router.dispatch(request, std::make_shared<Responder>("x", [&](bool o, std::string) { ok = o; }));
  EXPECT_TRUE(ok);
}

TEST_F(DispatcherTest, OpenExternalRefusalsAndSystemErrorsReject) {
  EXPECT_EQ(rejection("open_external", R"({"url":"ftp://x"})"), kExternalUrlRefused);
  opener->failWith = "No such file or directory (os error 2)";
  EXPECT_EQ(rejection("open_external", R"({"url":"http://x"})"), "No such file or directory (os error 2)");
  EXPECT_THAT(opener->opened, ::testing::ElementsAre("http://x"));
}

TEST_F(DispatcherTest, RandomCallsNeverCrashAndAlwaysSettleOnce) {
  // The fixed seed repeats the same calls on each run, so a failure can be reproduced.
  std::mt19937 rng(20240601);
  const std::vector<std::string> names{"open_external",
                                       "list_capture_sources",
                                       "list_running_processes",
                                       "mark_capture_window",
                                       "unmark_capture_window",
                                       "stop_native_screen_share",
                                       "set_native_screen_height",
                                       "start_native_screen_share",
                                       "plugin:x|y",
                                       "",
                                       "\xff\xfe",
                                       "open_external\0x"};
  const std::vector<std::string> keys{"url",       "token", "kind",  "id",  "height",
                                      "maxHeight", "fps",   "audio", "app", "state"};
  const auto randomValue = [&]() -> json {
    switch (rng() % 9) {
      case 0:
        return nullptr;
      case 1:
        // Subtracting 2^31 from a 32-bit draw gives -2147483648 to 2147483647, so about half of
        // these values are negative and out of range for a u32.
        return static_cast<std::int64_t>(rng()) - (1ll << 31);
      case 2:
        return static_cast<double>(rng()) / 7.0;
      case 3:
        return (rng() % 2) == 0;
      case 4:
        // Zero to three copies of one byte; from 128 upwards that is malformed UTF-8.
        return std::string(rng() % 4, static_cast<char>(rng() % 256));
      case 5:
        return "http://" + std::to_string(rng());
      case 6:
        return json::array({rng()});
      case 7:
        return json::object({{"k", rng()}});
      default:
        // The largest 64-bit unsigned integer: still an integer to the parser, but far beyond a
        // u32.
        return 18446744073709551615ull;
    }
  };
  screen->startError = "no helper";
  opener->failWith = std::nullopt;
  for (int i = 0; i < 3000; ++i) {
    // One round in ten starts from an arbitrary value. If that is an object, the known keys are
    // added to it as well.
    json args = (rng() % 10) == 0 ? randomValue() : json::object();
    if (args.is_object()) {
      for (const std::string& key : keys) {
        // Each key is present in about two rounds of three, so missing keys and wrong types both
        // occur.
        if (rng() % 3 != 0) args[key] = randomValue();
      }
    }
    const std::string& name = names[rng() % names.size()];
    // call() parses text, so malformed bytes must be replaced before they are passed on; a strict
    // dump would throw here. One call in five comes from a foreign origin.
    const Reply r = call(name, args.dump(-1, ' ', false, json::error_handler_t::replace),
                         (rng() % 5) == 0 ? "null" : "app://localhost");
    ASSERT_TRUE(r.settled) << name << " " << args.dump(-1, ' ', false, json::error_handler_t::replace);
    // Refusals count too: a call that settles twice fails here even if both answers agree.
    ASSERT_EQ(r.count, 1);
  }
}

}  // namespace
}  // namespace zorvant::shell
