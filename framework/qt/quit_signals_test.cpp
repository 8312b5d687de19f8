/*
 * Raises each quit signal in the test process itself and runs the event loop until the callback
 * reports its number, for at most ten seconds.
 */
#include "framework/qt/quit_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <vector>

#include "framework/qt/test_application.h"

namespace zorvant::framework {
namespace {

QCoreApplication& app() { return testApplication("quit_signals_test"); }

TEST(QuitSignals, TermIntAndHupReachTheEventLoopInsteadOfEndingTheProcess) {
  app();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::vector<int> seen;
    {
      // The inner scope destroys this object before the next one is built, because the descriptors
      // its handler writes to are shared by the process.
      QuitSignals quit([&](int number) { seen.push_back(number); });
      ::raise(signal);
      QElapsedTimer waited;
      waited.start();
      while (seen.empty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(seen, std::vector<int>{signal}) << signal;
  }
  // Once the object is gone, the default actions are back.
  struct sigaction current {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace zorvant::framework
