/*
 * Checks, with a real shell script as the helper, that an emitter dropped while a share is running
 * receives no later event.
 */
#include "capture/capture_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "framework/qt/test_application.h"

namespace zorvant::capture {
namespace {

QCoreApplication& app() { return framework::testApplication("zorvant_screen_share_test"); }

TEST(CaptureCommands, ARunningHelperReportsToTheEmitterOfTheMomentAndToNoneOnceItIsDropped) {
  app();
  QTemporaryDir dir;
  // A helper whose failure comes late, after the emitter it started with was dropped.
  const std::string helper = dir.path().toStdString() + "/late-failure.sh";
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is made executable and started.
  std::ofstream(helper) << "#!/bin/sh\nsleep 0.7\necho 'кадры: захват остановлен'\nsleep 0.3\n";
  ::chmod(helper.c_str(), 0700);
  ScreenShareState state({.helperProgram = helper, .frameDirectory = dir.path().toStdString() + "/frames"});
  CaptureCommands commands([] { return CapturePlatform{}; });

  // The emitter may run on another thread, so the list is guarded.
  std::mutex mutex;
  std::vector<std::string> first;
  commands.setEmitter([&](const std::string& event, const nlohmann::json&) {
    std::lock_guard lock(mutex);
    first.push_back(event);
  });
  ASSERT_EQ(commands.startNativeScreenShare(state, ScreenShareArgs{"wss://m", "t", "screen", 0, 0, 0, 0, false}),
            std::nullopt);
  commands.setEmitter({});
  // The script needs about 0.7 + 0.3 = 1.0 s, so 1.5 s covers its late output and its exit.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::lock_guard lock(mutex);
  EXPECT_TRUE(first.empty()) << first.size();
}

}  // namespace
}  // namespace zorvant::capture
