// A bridge answer reaches only the document that made the call, while it is still at its origin: an
// answer that comes after a reload, or after the page went to another origin, is dropped, as events are.
#include "framework/qt/bridge.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWebEnginePage>

#include <filesystem>
#include <map>

#include "framework/qt/application.h"
#include "framework/qt/test_pages.h"

namespace zorvant::framework {
namespace {

constexpr char kPage[] = R"HTML(<!doctype html><html><head><meta charset="UTF-8"></head><body>ok</body></html>)HTML";

TEST(BridgeAnswers, GoOnlyToTheCallingDocumentAtItsOrigin) {
  const std::filesystem::path data = std::filesystem::path(::testing::TempDir()) / "zorvant-bridge-answers-test";
  std::filesystem::remove_all(data);
  static const TestFiles files{{"/index.html", kPage}};
  AppContext context = onePageContext(files, data.string());

  std::map<int, ResponderPtr> waiting;  // by the call's number
  int settled = 0;
  int documents = 0;
  std::string answers;
  std::string stage = "first document";

  ApplicationBuilder builder;
  builder.setup([&](Application& app) -> std::optional<std::string> {
    app.setPermissionCheck([](std::string_view command, std::string_view, std::string_view origin) {
      return command == "test|held" && origin == "app://localhost";
    });
    app.registerCommand("test|held", [&](const InvokeRequest& request, const ResponderPtr& r) {
      waiting[request.args.value("n", 0)] = r;
    });
    QWebEnginePage* page = app.window("main")->view()->page();
    auto* endpoint = page->findChild<BridgeEndpoint*>();
    QObject::connect(endpoint, &BridgeEndpoint::settled, &app, [&] { ++settled; });
    QObject::connect(endpoint, &BridgeEndpoint::started, &app, [&] { ++documents; });
    const auto call = [page](int n) {
      page->runJavaScript(QStringLiteral("window.__answers = window.__answers || [];"
                                         "window.__ZORVANT_SHELL__.invoke('test|held', {n: %1})"
                                         ".then((v) => window.__answers.push(v));")
                              .arg(n));
    };
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&, page, call] {
      if (stage == "first document" && documents == 1) {
        call(1);
        call(2);
        stage = "two calls";
      } else if (stage == "two calls" && waiting.size() == 2) {
        // Answered while its document is there: it arrives.
        waiting[1]->resolve("one");
        stage = "answered";
      } else if (stage == "answered") {
        page->runJavaScript(QStringLiteral("JSON.stringify(window.__answers)"), [&, page](const QVariant& v) {
          if (stage != "answered" || v.toString() == QStringLiteral("[]")) return;
          answers = v.toString().toStdString();
          page->runJavaScript(QStringLiteral("location.reload()"));
          stage = "reloading";
        });
      } else if (stage == "reloading" && documents == 2) {
        // The call of the document before the reload is answered now: nobody is there to take it.
        waiting[2]->resolve("two");
        call(3);
        stage = "third call";
      } else if (stage == "third call" && waiting.size() == 3) {
        page->load(QUrl(QStringLiteral("data:text/html,<p>elsewhere</p>")));
        stage = "leaving";
      } else if (stage == "leaving" && page->url().scheme() == QLatin1String("data")) {
        // A document of another origin holds the transport now: the answer must not reach it.
        waiting[3]->resolve("three");
        stage = "done";
        QTimer::singleShot(500, &app, [&app] { app.exit(0); });
      }
    });
    poll->start(50);
    QTimer::singleShot(60000, &app, [&app] { app.exit(2); });
    return std::nullopt;
  });
  const auto run = runTestApplication(builder, std::move(context), "bridge_test");
  ASSERT_FALSE(run.error.has_value()) << *run.error;
  ASSERT_EQ(run.exitCode, 0) << stage;
  EXPECT_EQ(answers, R"(["one"])");
  EXPECT_EQ(settled, 1) << "answers delivered to documents that did not make the call";
}

}  // namespace
}  // namespace zorvant::framework
