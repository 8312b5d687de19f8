#pragma once
// The application of a test that drives a real web view (offscreen, no sandbox): a context whose one
// hidden window "main" shows index.html from a fixed table, and the run as main would start it.

#include <QByteArray>

#include <map>
#include <string>

#include "framework/qt/application.h"

namespace zorvant::framework {

using TestFiles = std::map<std::string, std::string, std::less<>>;

/** `files` must outlive the run: the asset lookup reads it in place. */
inline AppContext onePageContext(const TestFiles& files, const std::string& dataDirectory) {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  AppContext context;
  context.config.identifier = "ru.zorvantchat.client.test";
  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.visible = false;
  context.config.windows = {main};
  context.dataDirectory = dataDirectory;
  context.assets = [&files](std::string_view key) -> std::optional<std::string_view> {
    const auto it = files.find(key);
    return it == files.end() ? std::nullopt : std::optional<std::string_view>(it->second);
  };
  context.decodeAsset = [](std::string_view s) { return std::string(s); };
  return context;
}

/** Runs the application as the test program `name`; one per process, as the web engine allows. */
inline ApplicationBuilder::RunResult runTestApplication(ApplicationBuilder& builder, AppContext context,
                                                        const char* name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  return builder.run(std::move(context), argc, argv);
}

}  // namespace zorvant::framework
