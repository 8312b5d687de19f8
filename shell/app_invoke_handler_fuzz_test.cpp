// Random calls through the router into the program's commands: random names (near misses and
// raw bytes), random argument trees, other origins, binary bodies, and command bodies that throw.
// Whatever arrives, dispatch returns, every call settles exactly once with a JSON text, and only
// app-origin calls of the eight names with well-formed arguments can succeed.
#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <random>
#include <set>
#include <stdexcept>

#include "framework/core/command_router.h"
#include "shell/app_invoke_handler.h"

namespace zorvant::shell {
namespace {

using framework::InvokeRequest;
using framework::Responder;
using nlohmann::json;

// Exact names and near misses are both made from this list, and a success is checked against it,
// so it must match the literals in appInvokeHandler.
const std::vector<std::string> kEight{
    "open_external",         "list_capture_sources",      "list_running_processes",   "mark_capture_window",
    "unmark_capture_window", "start_native_screen_share", "stop_native_screen_share", "set_native_screen_height"};
// The commands read the first eight keys; app and state are extras that must make no difference.
const std::vector<std::string> kKeys{"url",       "token", "kind",  "id",  "height",
                                     "maxHeight", "fps",   "audio", "app", "state"};

// The calls and the fake bodies draw from one generator, so a fixed seed replays a whole run. One
// added or removed draw shifts everything after it.
class Random {
 public:
  explicit Random(std::uint32_t seed) : rng_(seed) {}
  // n must not be 0, since the remainder would be undefined.
  std::uint32_t below(std::uint32_t n) { return rng_() % n; }
  // True once in oneIn draws on average: chance(4) holds for a quarter of them.
  bool chance(std::uint32_t oneIn) { return below(oneIn) == 0; }

  std::string bytes(std::size_t maxLength) {
    // The added 1 makes maxLength itself a possible length, and 0 as well.
    std::string out(below(static_cast<std::uint32_t>(maxLength) + 1), '\0');
    for (char& c : out) c = static_cast<char>(below(256));
    return out;
  }

  json scalar() {
    switch (below(12)) {
      case 0:
        return nullptr;
      case 1:
        return chance(2);
      case 2:
        return static_cast<std::int64_t>(below(2000)) - 1000;
      case 3:
        return std::numeric_limits<std::int64_t>::min();
      case 4:
        return std::numeric_limits<std::uint64_t>::max();
      case 5:
        return 4294967295u + below(3);  // both sides of the u32 bound
      case 6:
        return static_cast<double>(below(100000)) / (1 + below(9));
      case 7:
        // JSON text cannot express NaN or infinity, but a json value in memory can hold them, and
        // the request carries the value itself.
        return std::numeric_limits<double>::quiet_NaN();
      case 8:
        return -std::numeric_limits<double>::infinity();
      case 9:
        return bytes(12);  // may be malformed UTF-8
      case 10:
        return chance(2) ? "https://example.invalid/" + std::to_string(below(1000)) : "file:///etc/passwd";
      default:
        // Another kind of value that parsed JSON text would not produce.
        return json::binary({1, 2, 3});
    }
  }

  json tree(int depth) {
    // The depth falls by one with each level, which bounds the recursion; half of the calls stop
    // earlier with a scalar.
    if (depth <= 0 || chance(2)) return scalar();
    if (chance(2)) {
      json array = json::array();
      // Zero to three children, so empty arrays occur too.
      for (std::uint32_t n = below(4); n > 0; --n) array.push_back(tree(depth - 1));
      return array;
    }
    json object = json::object();
    for (std::uint32_t n = below(4); n > 0; --n)
      object[chance(2) ? kKeys[below(kKeys.size())] : bytes(6)] = tree(depth - 1);
    return object;
  }

  // Mostly objects with the commands' own keys, so that argument taking goes past the first key.
  json args() {
    // One call in eight gets arguments of any shape, often not an object.
    if (chance(8)) return tree(4);
    if (chance(3)) {  // well-typed values, with random extra keys beside them
      json object = tree(2);
      // tree may return a scalar or an array, and setting a text key on those would throw inside
      // the generator.
      if (!object.is_object()) object = json::object();
      // Set after the random keys, so a random url or id cannot displace the well-typed one.
      object["url"] = chance(2) ? "https://example.invalid/" + bytes(4) : bytes(8);
      object["token"] = bytes(8);
      object["kind"] = chance(2) ? "screen" : "window";
      // below takes a 32-bit bound and cannot be asked for 2^32 values, so the number is built
      // from 31 bits and one more: at most 2147483647 * 2 + 1 = 4294967295, the largest u32.
      for (const char* key : {"id", "height", "maxHeight", "fps"}) object[key] = below(1u << 31) * 2u + below(2);
      object["audio"] = chance(2);
      return object;
    }
    json object = json::object();
    for (const std::string& key : kKeys) {
      // Each key is missing about once in three, which moves the first missing key around.
      if (!chance(3)) object[key] = chance(4) ? tree(3) : scalar();
    }
    return object;
  }

  // Of six equal draws, two give an exact name, one a near miss, one a plugin name and two plain
  // random bytes.
  std::string name() {
    switch (below(6)) {
      case 0:
      case 1:
        return kEight[below(kEight.size())];
      case 2: {  // a near miss: one byte changed, added or removed
        std::string n = kEight[below(kEight.size())];
        const std::size_t at = below(static_cast<std::uint32_t>(n.size()));
        switch (below(3)) {
          case 0:
            // The new byte can equal the old one and leave the name valid, so the test judges a
            // success by the final name and not by how it was made.
            n[at] = static_cast<char>(below(256));
            break;
          case 1:
            n.insert(n.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(below(256)));
            break;
          default:
            n.erase(at, 1);
            break;
        }
        return n;
      }
      case 3:
        return "plugin:" + bytes(8);
      default:
        return bytes(24);
    }
  }

  std::string origin() {
    // The repeated entry is a weight: three of seven, taken in nine of ten draws, puts about 39
    // percent of the calls at the app origin.
    static const char* const origins[] = {"app://localhost",
                                          "app://localhost",
                                          "app://localhost",
                                          "null",
                                          "https://example.invalid",
                                          "app://localhost:1",
                                          ""};
    return chance(10) ? bytes(16) : origins[below(std::size(origins))];
  }

 private:
  std::mt19937 rng_;
};

// Fails the test from inside the call if open_external lets through an address that
// isAllowedExternalUrl refuses; otherwise it reports success and opens nothing.
class RecordingOpener : public ExternalOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    if (!isAllowedExternalUrl(url)) ADD_FAILURE() << "a refused address reached the opener";
    return std::nullopt;
  }
};

// Supplies up to four processes with raw-byte names, some empty or malformed, so the listing has
// to turn them into valid JSON text. The Random it refers to must outlive it.
class RandomProcesses : public processes::ProcessSource {
 public:
  explicit RandomProcesses(Random& random) : random_(random) {}
  std::vector<processes::ProcessEntry> list() override {
    std::vector<processes::ProcessEntry> out;
    for (std::uint32_t n = random_.below(5); n > 0; --n) {
      out.push_back({random_.bytes(10),
                     random_.chance(3) ? std::nullopt : std::optional<std::uint64_t>(random_.below(1u << 31))});
    }
    return out;
  }

 private:
  Random& random_;
};

// Bodies that sometimes fail the way real ones can: system errors, exhausted memory, bad JSON.
class ThrowingScreenShare : public capture::ScreenShareCommands {
 public:
  explicit ThrowingScreenShare(Random& random) : random_(random) {}
  std::vector<capture::CaptureSource> listCaptureSources() override {
    maybeThrow();
    // The texts are raw bytes, yet the reply is still required to parse as JSON.
    return {{random_.below(10), random_.bytes(4), random_.bytes(8), random_.bytes(8), std::nullopt, random_.chance(2)}};
  }
  bool markCaptureWindow(std::uint32_t) override {
    maybeThrow();
    return random_.chance(2);
  }
  bool unmarkCaptureWindow(std::uint32_t) override {
    maybeThrow();
    return random_.chance(2);
  }
  void stopNativeScreenShare(capture::ScreenShareState&) override { maybeThrow(); }
  void setNativeScreenHeight(capture::ScreenShareState&, std::uint32_t) override { maybeThrow(); }
  std::optional<std::string> startNativeScreenShare(capture::ScreenShareState&,
                                                    const capture::ScreenShareArgs&) override {
    maybeThrow();
    // A text here is an error and leads to a rejection, even when it is empty.
    return random_.chance(2) ? std::nullopt : std::optional<std::string>(random_.bytes(10));
  }

 private:
  // Three of eight draws throw, each a different type derived from std::exception, which is what
  // the handler catches.
  void maybeThrow() {
    switch (random_.below(8)) {
      case 0:
        // The message may be malformed UTF-8, so the rejection text needs the same care as a
        // result.
        throw std::runtime_error(random_.bytes(10));
      case 1:
        throw std::bad_alloc();
      case 2: {
        const json empty = json::object();
        (void)empty.at("missing");  // throws json::out_of_range
        break;
      }
      default:
        break;
    }
  }
  Random& random_;
};

TEST(DispatcherFuzz, RandomCallsAlwaysSettleOnceAndNeverThrowOut) {
  Random random(0xC0FFEE);
  auto services = std::make_shared<ShellServices>();
  services->opener = std::make_shared<RecordingOpener>();
  services->processes = std::make_shared<RandomProcesses>(random);
  services->state = std::make_shared<capture::ScreenShareState>();
  std::vector<std::function<void()>> tasks;
  // Tasks are only queued, so dispatch returns before a start command has settled, as it can with
  // a thread pool.
  services->runTask = [&tasks](std::function<void()> task) { tasks.push_back(std::move(task)); };
  const auto idle = std::make_shared<capture::IdleScreenShareCommands>();
  const auto throwing = std::make_shared<ThrowingScreenShare>(random);

  framework::CommandRouter router;
  // services is captured by reference and read at each call, so the screen share swapped in by the
  // loop takes effect.
  router.setProgramHandler([&services](const InvokeRequest& r, const framework::ResponderPtr& p) {
    return appInvokeHandler(r, p, services);
  });
  router.registerCommand("plugin:event|listen", [](const InvokeRequest& r, const framework::ResponderPtr& p) {
    p->resolve(r.args.at("event").get<std::string>());  // throws on anything but a string
  });
  // Three requests in four carry the label main; the others carry random bytes.
  router.setPermissionCheck([](std::string_view, std::string_view label, std::string_view) { return label == "main"; });

  const std::set<std::string> eight(kEight.begin(), kEight.end());
  int succeeded = 0;
  for (int i = 0; i < 4000; ++i) {
    // The cast gives both arms of the conditional one common pointer type.
    services->screenShare = random.chance(2) ? std::static_pointer_cast<capture::ScreenShareCommands>(idle) : throwing;
    InvokeRequest request;
    request.command = random.chance(20) ? "plugin:event|listen" : random.name();
    request.args = random.args();
    request.binaryBody = random.chance(15);
    request.origin = random.origin();
    request.windowLabel = random.chance(4) ? random.bytes(4) : "main";

    int settlements = 0;
    bool ok = false;
    std::string text;
    {
      // The responder refers to locals of this round. The block ends before the checks, so the
      // responder and the tasks holding it are released first, and a settlement made on release
      // would be counted as well.
      auto responder = std::make_shared<Responder>(request.command, [&](bool o, std::string t) {
        ++settlements;
        ok = o;
        text = std::move(t);
      });
      ASSERT_NO_THROW(router.dispatch(request, responder));
      // Takes the queue and leaves it empty, so no task lives on into a later round, when its
      // locals are gone.
      for (auto& task : std::exchange(tasks, {})) ASSERT_NO_THROW(task());
    }
    // The arguments may hold malformed UTF-8, on which a strict dump would throw; replacing it
    // keeps the trace printable.
    const std::string trace = request.command + " " + request.args.dump(-1, ' ', true, json::error_handler_t::replace);
    ASSERT_EQ(settlements, 1) << trace;
    json reply;
    ASSERT_NO_THROW(reply = json::parse(text)) << trace;
    if (!ok) {
      // A refusal of whatever kind must reach the page as one JSON string.
      ASSERT_TRUE(reply.is_string()) << trace;
      continue;
    }
    // This command belongs to the router and not to the eight, so its successes must not count
    // towards the minimum below.
    if (request.command == "plugin:event|listen") continue;
    ++succeeded;
    ASSERT_TRUE(eight.count(request.command)) << trace;
    ASSERT_EQ(request.origin, framework::kAppOrigin) << trace;
  }
  // The generator must reach the bodies, or the run proves only the refusals.
  EXPECT_GT(succeeded, 150);
}

}  // namespace
}  // namespace zorvant::shell
