/*
 * Pins the compiled-in configuration to literal values, so that changing a setting also means
 * changing it here. One test builds a whole context with stub asset functions, one moves the data
 * folder through the environment, and one compares the icon drawn in code with the PNG file.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "context/app_config.h"

namespace zorvant::context {
namespace {

TEST(AppContext, CarriesTheCompiledInConfiguration) {
  const auto ctx =
      buildAppContext([](std::string_view) { return std::nullopt; }, [](std::string_view s) { return std::string(s); });
  EXPECT_EQ(ctx.config.productName, "Зорвант");
  EXPECT_EQ(ctx.config.version, "0.2.56");
  EXPECT_EQ(ctx.config.identifier, "ru.zorvantchat.client");
  EXPECT_EQ(ctx.config.identifier.size(), 21u);
  EXPECT_EQ(ctx.package.version, (framework::SemVer{0, 2, 56}));
  EXPECT_EQ(ctx.package.crateName, "zorvant-client");
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.config.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Зорвант · бета");
  // Counts UTF-8 bytes: 14 for the first word, 1 + 2 + 1 for the spaces and the dot, 8 for the
  // last word.
  EXPECT_EQ(std::strlen(kWindowTitle), 26u);
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.minWidth, 1180);
  EXPECT_EQ(w.minHeight, 600);
  EXPECT_FALSE(w.visible);
  // The light theme's page background (the page's default theme) until a page has set its own.
  EXPECT_EQ(w.backgroundColor, "#f3e6c6");
  EXPECT_TRUE(w.create);
  EXPECT_FALSE(w.zoomHotkeysEnabled);
  // The switches take 171 bytes and the capture marker 12, so a change to either shows up here.
  EXPECT_EQ(w.additionalBrowserArgs.size(), 183u);
  // The windows' pages of the app origin share one renderer process.
  EXPECT_NE(w.additionalBrowserArgs.find(" --process-per-site "), std::string::npos);
  EXPECT_FALSE(ctx.config.security.csp.has_value());
  EXPECT_EQ(ctx.config.bundle.externalBin, std::vector<std::string>{"binaries/zorvant-screenshare"});
  // The windows' permission authority is part of the context, resolved when the context is built.
  EXPECT_EQ(ctx.permissions.allowed.size(), 125u);
  EXPECT_TRUE(framework::decidePermission(ctx.permissions, "plugin:window|show", "main", "app://localhost").allowed);
  EXPECT_EQ(ctx.config.plugins["deep-link"]["desktop"]["schemes"], nlohmann::json::array({"zorvant"}));
  EXPECT_EQ(ctx.config.plugins["updater"]["windows"]["installMode"], "passive");
  EXPECT_EQ(ctx.config.plugins["updater"]["endpoints"][0], updateEndpoint());
  EXPECT_EQ(ctx.config.plugins.size(), 2u);
  EXPECT_EQ(ctx.defaultWindowIcon.rgba.size(), 1024u);
  EXPECT_EQ(ctx.defaultWindowIcon.rgba.data(), defaultWindowIconPixels().data());  // held, not copied
}

TEST(AppContext, FoldersFollowXdgDataHome) {
  // The variable is read on every call, so each setenv takes effect at once.
  setenv("XDG_DATA_HOME", "/tmp/zorvant-xdg", 1);
  EXPECT_EQ(dataDirectory().toStdString(), "/tmp/zorvant-xdg/ru.zorvantchat.client");
  EXPECT_EQ(logDirectory().toStdString(), "/tmp/zorvant-xdg/ru.zorvantchat.client/logs");
  setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored, as the XDG rules say
  // rfind with position 0 only looks at the start of the string, so this says that the path does
  // not begin with "relative".
  EXPECT_NE(dataDirectory().toStdString().rfind("relative", 0), 0u);
  unsetenv("XDG_DATA_HOME");
}

TEST(AppContext, TheIconFileMatchesTheDefaultWindowIcon) {
  QImage image(QStringLiteral(ZORVANT_CONTEXT_DIR "/icons/16x16.png"));
  ASSERT_FALSE(image.isNull());
  // Brings the file's pixels into the byte order of the array, whatever format the PNG was loaded
  // in.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  const auto& px = defaultWindowIconPixels();
  // Must come before the comparison, which takes its length from the array alone and would read
  // past a smaller image.
  ASSERT_EQ(image.sizeInBytes(), static_cast<qsizetype>(px.size()));
  EXPECT_TRUE(std::equal(px.begin(), px.end(), image.constBits()));
}

}  // namespace
}  // namespace zorvant::context
