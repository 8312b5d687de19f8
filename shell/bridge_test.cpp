// The bridge in a real web view (offscreen): the shell object on app-origin pages, replies and
// rejections, events, and refusal of every call once the page shows another origin.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <map>

#include "framework/qt/application.h"
#include "framework/qt/bridge.h"
#include "framework/qt/test_pages.h"
#include "shell/app_invoke_handler.h"

namespace zorvant::shell {
namespace {

using nlohmann::json;

// Keeps each address it is given and reports success, so the test can compare the whole list at
// the end and see that refused calls left no trace in it.
class FakeOpener : public ExternalOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    opened.push_back(url);
    return std::nullopt;
  }
  std::vector<std::string> opened;
};

class OneProcess : public processes::ProcessSource {
 public:
  // The mixed-case name is deliberate: the reply checked below carries it as test.exe, while 42
  // passes through unchanged as start_time.
  std::vector<processes::ProcessEntry> list() override { return {{"Test.EXE", 42}}; }
};

// The calls run one after another, and settle turns a rejection into an ordinary {err: ...} value,
// so an expected refusal does not end the script. Progress is left in two globals for the timer
// below: __stage once the listener is registered, __done only after the event has arrived.
constexpr char kPageScript[] = R"JS(
(async () => {
  const out = {};
  const shell = window.__ZORVANT_SHELL__;
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  out.type = typeof shell;
  out.ftp = await settle(shell.invoke('open_external', { url: 'ftp://x' }));
  out.https = await settle(shell.invoke('open_external', { url: 'https://example.org/путь' }));
  out.procs = await settle(shell.invoke('list_running_processes', { any: 1 }));
  out.sources = await settle(shell.invoke('list_capture_sources'));
  out.mark = await settle(shell.invoke('mark_capture_window', { id: 5 }));
  out.unmark = await settle(shell.invoke('unmark_capture_window', { id: 5 }));
  out.stop = await settle(shell.invoke('stop_native_screen_share', {}));
  out.height = await settle(shell.invoke('set_native_screen_height', { height: 720.5 }));
  out.noMax = await settle(shell.invoke('start_native_screen_share',
      { url: 'u', token: 't', kind: 'screen', id: 1, height: 720, fps: 30, audio: false }));
  out.start = await settle(shell.invoke('start_native_screen_share',
      { url: 'u', token: 't', kind: 'screen', id: 1, height: 720, maxHeight: 1080, fps: 30, audio: false }));
  out.caseName = await settle(shell.invoke('Open_external', { url: 'https://x' }));
  out.binary = await settle(shell.invoke('open_external', new Uint8Array([1, 2])));
  out.denied = await settle(shell.invoke('plugin:window|show', {}));
  const got = new Promise((resolve) => {
    shell.listen('zorvant://test-event', (e) => resolve(e)).then(() => { window.__stage = 'listening'; });
  });
  out.event = await got;
  window.__done = out;
})();
)JS";

// Runs in two phases driven by one timer. First the app page runs the script and its outcomes are
// collected; then the same page loads a data: address and one command is called from there. The
// expectations are checked only after the event loop has ended.
TEST(Bridge, AppOriginPagesReachTheCommandsAndOtherOriginsAreRefused) {
  const std::string dataDir = ::testing::TempDir() + "zorvant-bridge-test";

  auto opener = std::make_shared<FakeOpener>();
  auto services = std::make_shared<ShellServices>();
  services->opener = opener;
  services->processes = std::make_shared<OneProcess>();
  services->screenShare = std::make_shared<capture::IdleScreenShareCommands>();
  services->state = std::make_shared<capture::ScreenShareState>();
  // Tasks run on a thread of their own, so a command that uses runTask does its work off the
  // calling thread.
  services->runTask = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };

  static const framework::TestFiles files{
      {"/index.html", "<!doctype html><html><head><meta charset=\"UTF-8\"></head><body>ok</body></html>"}};
  framework::AppContext context = framework::onePageContext(files, dataDir);

  // Null here means the first phase is still running. The callbacks below hold these four locals
  // by reference, so they must outlive the event loop.
  json results;
  std::string dataPageShell;
  std::string dataPageReply;
  bool emitted = false;

  framework::ApplicationBuilder builder;
  builder.invokeHandler([services](framework::Application&, const framework::InvokeRequest& r,
                                   const framework::ResponderPtr& p) { return appInvokeHandler(r, p, services); });
  builder.setup([&](framework::Application& app) -> std::optional<std::string> {
    app.setPermissionCheck([](std::string_view command, std::string_view, std::string_view origin) {
      return command.starts_with("plugin:event|") && origin == "app://localhost";
    });
    QWebEnginePage* page = app.window("main")->view()->page();
    // This signal fires for the data: page as well; the scheme test keeps the script from being
    // injected there.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page](bool) {
      if (page->url().scheme() == QLatin1String("app")) page->runJavaScript(QString::fromUtf8(kPageScript));
    });
    // runJavaScript hands its result to a callback later, and the script itself finishes at an
    // unknown time, so progress is polled.
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&, page, poll] {
      if (!results.is_null()) {
        // Loading is asynchronous: for some ticks after load() the page may still show the app
        // address.
        if (page->url().scheme() != QLatin1String("data")) return;
        // The query yields an empty text until the document is complete, so each tick asks again
        // until a real answer is stored.
        if (dataPageShell.empty()) {
          page->runJavaScript(QStringLiteral("document.readyState === 'complete' ? typeof window.__ZORVANT_SHELL__ + "
                                             "'|' + typeof qt : ''"),
                              [&](const QVariant& v) {
                                if (dataPageShell.empty()) dataPageShell = v.toString().toStdString();
                              });
          return;
        }
        // What a script in the data: page could do over the raw transport: call the endpoint.
        auto* endpoint = page->findChild<framework::BridgeEndpoint*>();
        if (endpoint == nullptr) return;
        // Connected before the call is emitted, so that even a reply given during the emit is
        // seen.
        QObject::connect(endpoint, &framework::BridgeEndpoint::settled, &app,
                         [&](const QString&, bool ok, const QString& text) {
                           dataPageReply = (ok ? "ok " : "err ") + text.toStdString();
                           poll->stop();
                           app.exit(0);
                         });
        emit endpoint->called(QStringLiteral("x"), QStringLiteral("open_external"),
                              QStringLiteral("{\"url\":\"https://evil.example\"}"), false);
        // Another tick would connect a second handler and repeat the call.
        poll->stop();
        return;
      }
      // The fallbacks matter because JSON.stringify drops undefined members, and the const lookups
      // below need both keys to be present.
      page->runJavaScript(QStringLiteral("JSON.stringify({stage: window.__stage || '', done: window.__done || null})"),
                          [&, page](const QVariant& v) {
                            const json state = json::parse(v.toString().toStdString(), nullptr, false);
                            // Several queries can be in flight, so a late answer may arrive after
                            // the results were taken; handling it would load the data: page again.
                            if (state.is_discarded() || !results.is_null()) return;
                            // An event sent before the listener exists would be missed and the
                            // script would wait forever. The stage stays at listening on later
                            // ticks, hence the flag that limits it to one event.
                            if (state["stage"] == "listening" && !emitted) {
                              emitted = true;
                              app.emitAll("zorvant://test-event", {{"a", 1}});
                            }
                            if (!state["done"].is_null()) {
                              // Filling results switches the timer to the second phase.
                              results = state["done"];
                              page->load(QUrl(QStringLiteral("data:text/html,<p>elsewhere</p>")));
                            }
                          });
    });
    poll->start(50);
    // A safety net so a broken bridge fails the test instead of hanging it.
    QTimer::singleShot(60000, &app, [&app] { app.exit(2); });
    return std::nullopt;
  });
  const auto run = framework::runTestApplication(builder, std::move(context), "bridge_test");
  ASSERT_FALSE(run.error.has_value()) << *run.error;
  // The timeout ends the loop with 2, so it fails here; the dump shows null if the script never
  // finished.
  ASSERT_EQ(run.exitCode, 0) << results.dump();

  EXPECT_EQ(results["type"], "object");
  EXPECT_EQ(results["ftp"], json({{"err", "разрешены только http(s)-ссылки"}}));
  // A command without a return value resolves with null.
  EXPECT_EQ(results["https"], json({{"ok", nullptr}}));
  EXPECT_EQ(results["procs"], json::parse(R"({"ok":[{"name":"test.exe","start_time":42}]})"));
  EXPECT_EQ(results["sources"], json({{"ok", json::array()}}));
  EXPECT_EQ(results["mark"], json({{"ok", false}}));
  EXPECT_EQ(results["unmark"], json({{"ok", false}}));
  EXPECT_EQ(results["stop"], json({{"ok", nullptr}}));
  // The fraction is rejected while the arguments are read, with the key and command named in the
  // text.
  EXPECT_EQ(results["height"]["err"],
            "invalid args `height` for command `set_native_screen_height`: invalid type: floating point `720.5`, "
            "expected u32");
  EXPECT_EQ(results["noMax"]["err"], "command start_native_screen_share missing required key maxHeight");
  // With maxHeight present the call gets past the missing-key error and still fails; only the
  // error's type is pinned.
  EXPECT_TRUE(results["start"]["err"].is_string());
  // Command names are matched with their case, so this spelling is unknown, not denied.
  EXPECT_EQ(results["caseName"]["err"], "command Open_external not found");
  EXPECT_EQ(results["binary"]["err"],
            "invalid args `url` for command `open_external`: expected a value for key `url` but the call carried a "
            "binary body");
  EXPECT_EQ(results["denied"]["err"], "command plugin:window|show not allowed");
  EXPECT_EQ(results["event"], json::parse(R"({"event":"zorvant://test-event","payload":{"a":1}})"));
  // One entry proves that the ftp, binary, miscased and data: page calls never reached the opener.
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.org/путь"});

  EXPECT_EQ(dataPageShell, "undefined|object");  // the raw transport is there; the shell is not
  EXPECT_EQ(dataPageReply, "err \"command open_external not allowed\"");
}

}  // namespace
}  // namespace zorvant::shell
