// The application object in a real web view (offscreen): pages stay at the app origin, a page's
// new-window requests become external links and open no window, the data folder is the user's
// alone, a window starts on the background its page set last time, and the quit hook runs while the
// application still exists.
#include "framework/qt/application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWebEngineSettings>

#include <filesystem>
#include <fstream>
#include <map>

#include "framework/core/private_directory.h"
#include "framework/qt/permission_handler.h"
#include "framework/qt/test_pages.h"
#include "framework/qt/windows.h"

namespace zorvant::framework {
namespace {

TEST(Navigation, TheMainFrameStaysAtTheAppOriginUnlessTheLoadIsTyped) {
  using Page = QWebEnginePage;
  struct Case {
    const char* url;
    Page::NavigationType type;
    bool mainFrame;
    bool allowed;
  };
  for (const Case& c : {
           Case{"app://localhost/index.html", Page::NavigationTypeLinkClicked, true, true},
           Case{"app://localhost/whatsnew.html?version=1", Page::NavigationTypeReload, true, true},
           Case{"app://LOCALHOST/", Page::NavigationTypeFormSubmitted, true, true},
           Case{"http://127.0.0.1:8787/", Page::NavigationTypeLinkClicked, true, false},
           Case{"https://example.org/", Page::NavigationTypeRedirect, true, false},
           Case{"https://example.org/", Page::NavigationTypeFormSubmitted, true, false},
           Case{"https://example.org/", Page::NavigationTypeBackForward, true, false},
           Case{"https://example.org/", Page::NavigationTypeOther, true, false},
           Case{"app://localhost.evil/", Page::NavigationTypeLinkClicked, true, false},
           Case{"app://localhost:81/", Page::NavigationTypeLinkClicked, true, false},
           Case{"data:text/html,x", Page::NavigationTypeLinkClicked, true, false},
           Case{"file:///etc/passwd", Page::NavigationTypeLinkClicked, true, false},
           Case{"about:blank", Page::NavigationTypeOther, true, false},
           // The program's own loads and a DevTools client's are typed; no page can make one.
           Case{"https://example.org/", Page::NavigationTypeTyped, true, true},
           // Frames inside a page are held by its content-security policy instead.
           Case{"https://example.org/embed", Page::NavigationTypeOther, false, true},
       }) {
    EXPECT_EQ(allowsNavigation(QUrl(QString::fromUtf8(c.url)), c.type, c.mainFrame), c.allowed) << c.url;
  }
}

constexpr char kPage[] = R"HTML(<!doctype html><html><head><meta charset="UTF-8"></head><body>
<a id="link" href="https://example.org/a?b=1#c" target="_blank">link</a></body></html>)HTML";

TEST(ApplicationRun, PagesStayHomeNewWindowsBecomeLinksAndQuitComesFirst) {
  const std::filesystem::path data = std::filesystem::path(::testing::TempDir()) / "zorvant-application-test" / "data";
  std::filesystem::remove_all(data.parent_path());
  static const TestFiles files{{"/index.html", kPage}};
  AppContext context = onePageContext(files, data.string());
  context.config.windows[0].backgroundColor = "#f3e6c6";
  // The page of the last run set the dark background: the window starts on it, not on the configured one.
  ASSERT_TRUE(ensurePrivateDirectory(data));
  {
    std::ofstream remembered(data / "window-backgrounds.json");
    remembered << R"({"main":"#141414"})";
  }

  std::vector<std::string> links;
  std::string desktopFile;
  std::string origins;
  std::map<std::string, bool> screenCapture;
  bool started = false;
  std::string received;
  std::size_t windowsAtQuit = 0;
  bool mainAtQuit = false;
  std::string startColour;
  std::string colourAtQuit;
  std::string backgroundCalls;

  ApplicationBuilder builder;
  builder.setup([&](Application& app) -> std::optional<std::string> {
    desktopFile = QGuiApplication::desktopFileName().toStdString();
    app.setExternalLinkHandler([&](const std::string& url) { links.push_back(url); });
    QWebEnginePage* page = app.window("main")->view()->page();
    // Screen capture is the main window's alone: with it off, getDisplayMedia fails before any request.
    installPermissionHandler(page, PermissionPolicy::MainWindow);
    auto* other = new QWebEnginePage(app.profile(), &app);
    installPermissionHandler(other, PermissionPolicy::DenyAll);
    screenCapture["main"] = page->settings()->testAttribute(QWebEngineSettings::ScreenCaptureEnabled);
    screenCapture["other"] = other->settings()->testAttribute(QWebEngineSettings::ScreenCaptureEnabled);
    delete other;
    // Without a user's click a page may only open windows when allowed to: the request must still go nowhere.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    app.setPermissionCheck([](std::string_view command, std::string_view, std::string_view origin) {
      return (command.starts_with("plugin:event|") || command == "plugin:webview|set_webview_background_color") &&
             isAppOrigin(origin);
    });
    registerBackgroundCommand(app);
    startColour = page->backgroundColor().name().toStdString();
    QObject::connect(page, &QWebEnginePage::loadFinished, &app, [&, page](bool) {
      if (started || page->url().scheme() != QLatin1String("app")) return;
      started = true;
      // Listens, then tries to leave and to open windows; the document stays, and so does its subscription.
      page->runJavaScript(QStringLiteral(R"JS(
        window.__got = [];
        const bg = (color) => window.__ZORVANT_SHELL__.invoke('plugin:webview|set_webview_background_color', { color })
          .then(() => 'ok', (e) => 'refused');
        Promise.all([bg('white'), bg('#F3E6C6'), bg('#f3e6c6ff')]).then((r) => { window.__bg = r.join(','); });
        window.__ZORVANT_SHELL__.listen('zorvant://probe', (e) => window.__got.push(e.payload)).then(() => {
          location.href = 'http://127.0.0.1:9/elsewhere';
          window.open('https://example.org/opened');
          document.getElementById('link').click();
        });)JS"));
      QTimer::singleShot(1500, &app, [&app] { app.emitAll("zorvant://probe", 1); });
      QTimer::singleShot(2500, &app, [&, page] {
        // `page` by value: the timer's slot that holds the outer copy is gone when the answer comes.
        page->runJavaScript(QStringLiteral("JSON.stringify(window.__got)"), [&, page](const QVariant& v) {
          received = v.toString().toStdString();
          page->runJavaScript(QStringLiteral("window.__bg"), [&](const QVariant& calls) {
            backgroundCalls = calls.toString().toStdString();
            app.exit(3);
          });
        });
      });
    });
    QTimer::singleShot(60000, &app, [&app] { app.exit(2); });
    return std::nullopt;
  });
  builder.onQuit([&](Application& app) {
    windowsAtQuit = app.windows().size();
    mainAtQuit = app.window("main") != nullptr && app.window("main")->view() != nullptr;
    origins = originOf(app.window("main")->view()->page()->url());
    colourAtQuit = app.window("main")->view()->page()->backgroundColor().name().toStdString();
  });
  const auto run = runTestApplication(builder, std::move(context), "application_test");
  ASSERT_FALSE(run.error.has_value()) << *run.error;
  EXPECT_EQ(run.exitCode, 3);

  EXPECT_EQ(desktopFile, "ru.zorvantchat.client.test");
  EXPECT_EQ(screenCapture, (std::map<std::string, bool>{{"main", true}, {"other", false}}));
  EXPECT_EQ(links, (std::vector<std::string>{"https://example.org/opened", "https://example.org/a?b=1#c"}));
  EXPECT_TRUE(mainAtQuit);
  EXPECT_EQ(windowsAtQuit, 1u) << "no window was opened for a page";
  EXPECT_EQ(origins, "app://localhost") << "the page stayed where it was";
  EXPECT_EQ(received, "[1]") << "a refused navigation left the page's subscriptions alone";
  EXPECT_EQ(startColour, "#141414") << "the window started on the colour its page set last time";
  EXPECT_EQ(backgroundCalls, "refused,ok,refused") << "only #rrggbb is a background";
  EXPECT_EQ(colourAtQuit, "#f3e6c6");
  {
    std::ifstream remembered(data / "window-backgrounds.json");
    const std::string text((std::istreambuf_iterator<char>(remembered)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, R"({"main":"#f3e6c6"})") << "kept for the next start";
    struct stat file {};
    ASSERT_EQ(::stat((data / "window-backgrounds.json").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
  }
  struct stat info {};
  ASSERT_EQ(::stat(data.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace zorvant::framework
