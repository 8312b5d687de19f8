/*
 * Checks job order, stopping and the bounded wait with real threads. Each test spins on an atomic
 * until a job has reached a known point and only then stops the worker, so the results do not
 * depend on scheduling.
 */
#include "framework/core/background_worker.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace zorvant::framework {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundWorker, RunsJobsInOrderOffTheCallingThread) {
  BackgroundWorker worker;
  std::mutex mutex;
  std::vector<int> ran;
  std::atomic<int> done{0};
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 5; ++i)
    worker.post([&, i](const std::atomic<bool>&) {
      EXPECT_NE(std::this_thread::get_id(), caller);
      std::lock_guard lock(mutex);
      ran.push_back(i);
      ++done;
    });
  while (done < 5) std::this_thread::sleep_for(1ms);
  // Read without the mutex: each job raises `done` after its push_back, so seeing 5 makes all five
  // entries visible.
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(worker.stop());
}

TEST(BackgroundWorker, StopEndsAJobThatWatchesTheFlagAndDropsTheQueue) {
  std::atomic<bool> started{false}, queuedRan{false};
  BackgroundWorker worker;
  worker.post([&](const std::atomic<bool>& stop) {
    started = true;
    while (!stop) std::this_thread::sleep_for(1ms);
  });
  worker.post([&](const std::atomic<bool>&) { queuedRan = true; });
  while (!started) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(worker.stop());
  EXPECT_FALSE(queuedRan);
  worker.post([&](const std::atomic<bool>&) { queuedRan = true; });  // after the stop: dropped
  EXPECT_FALSE(queuedRan);
}

TEST(BackgroundWorker, StopDoesNotWaitPastItsBoundForAJobThatIgnoresTheFlag) {
  // Whatever a job does, whoever stops the worker goes on: the job is left to end by itself.
  auto release = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> started{false};
  auto worker = std::make_unique<BackgroundWorker>(200ms);
  // `release` is held by value because the detached thread still reads it after the test returns;
  // `started` is written only before the test moves on.
  worker->post([release, &started](const std::atomic<bool>&) {
    started = true;
    while (!*release) std::this_thread::sleep_for(1ms);
  });
  while (!started) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(worker->stop());
  // The destructor calls stop() again, which returns at once for a detached thread. The job is
  // still spinning here, as `release` is set only afterwards.
  worker.reset();
  *release = true;
}

}  // namespace
}  // namespace zorvant::framework
