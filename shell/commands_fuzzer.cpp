// libFuzzer: a page's call of the program's commands. The first byte picks the command (one of the
// eight, or a name taken from the input) and where the call comes from, the rest is the argument
// object as the page sent it. The promise: the call settles exactly once with a JSON text, only
// app-origin calls of the eight can succeed, and no refused address reaches the opener.
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/screen_share_commands.h"
#include "framework/core/command_router.h"
#include "shell/app_invoke_handler.h"
#include "shell/open_external.h"

using namespace zorvant;
using nlohmann::json;

namespace {

const std::vector<std::string> kEight{
    "open_external",         "list_capture_sources",      "list_running_processes",   "mark_capture_window",
    "unmark_capture_window", "start_native_screen_share", "stop_native_screen_share", "set_native_screen_height"};

class CheckingOpener : public shell::ExternalOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    if (!shell::isAllowedExternalUrl(url)) std::abort();
    return std::nullopt;
  }
};

class FixedProcesses : public processes::ProcessSource {
 public:
  std::vector<processes::ProcessEntry> list() override { return {{"Game.EXE", 42}, {"\xff", std::nullopt}}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const auto services = [] {
    auto s = std::make_shared<shell::ShellServices>();
    s->opener = std::make_shared<CheckingOpener>();
    s->processes = std::make_shared<FixedProcesses>();
    s->screenShare = std::make_shared<capture::IdleScreenShareCommands>();
    s->state = std::make_shared<capture::ScreenShareState>();
    s->runTask = [](std::function<void()> task) { task(); };
    return s;
  }();
  static const auto router = [] {
    auto r = std::make_unique<framework::CommandRouter>();
    r->setProgramHandler([](const framework::InvokeRequest& request, const framework::ResponderPtr& responder) {
      return shell::appInvokeHandler(request, responder, services);
    });
    return r;
  }();

  const std::uint8_t pick = data[0];
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  framework::InvokeRequest request;
  request.origin = (pick & 0x80) ? "https://example.invalid" : "app://localhost";
  request.windowLabel = "main";
  request.binaryBody = (pick & 0x40) != 0;
  if ((pick & 0x3f) < kEight.size()) {
    request.command = kEight[pick & 0x3f];
  } else {  // a name of the input's own, up to its first newline
    const auto cut = rest.find('\n');
    request.command = rest.substr(0, cut);
    rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  }
  request.args = json::parse(rest, nullptr, false);
  if (request.args.is_discarded()) request.args = json();

  int settlements = 0;
  bool ok = false;
  std::string text;
  {
    auto responder = std::make_shared<framework::Responder>(request.command, [&](bool o, std::string t) {
      ++settlements;
      ok = o;
      text = std::move(t);
    });
    router->dispatch(request, responder);
  }
  if (settlements != 1) std::abort();
  if (json::parse(text, nullptr, false).is_discarded()) std::abort();
  const bool known = std::find(kEight.begin(), kEight.end(), request.command) != kEight.end();
  if (ok && (!known || request.origin != "app://localhost")) std::abort();
  return 0;
}
