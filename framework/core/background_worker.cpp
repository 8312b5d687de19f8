/*
 * Runs posted jobs one at a time on a single thread. post() adds to a queue under the mutex and
 * the thread takes from its front. stop() raises a flag, then waits for the thread to report its
 * end through the same condition variable, which is why each change notifies all waiters.
 */
#include "framework/core/background_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zorvant::framework {

struct BackgroundWorker::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  // Atomic because a running job reads it without the mutex.
  std::atomic<bool> stopping{false};
  bool ended = false;
};

BackgroundWorker::BackgroundWorker(std::chrono::milliseconds stopWait)
    : shared_(std::make_shared<Shared>()), stopWait_(stopWait) {
  // The thread holds the shared state itself: a thread left running past stop() outlives this object.
  thread_ = std::thread([shared = shared_] {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(shared->mutex);
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
        // Tested before the queue is touched, so jobs still waiting at a stop are not run.
        if (shared->stopping) break;
        job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
      }
      // Called with the mutex released, so post() and stop() can get in during a long job.
      job(shared->stopping);
    }
    std::lock_guard lock(shared->mutex);
    shared->jobs.clear();
    shared->ended = true;
    shared->wake.notify_all();
  });
}

BackgroundWorker::~BackgroundWorker() { stop(); }

void BackgroundWorker::post(Job job) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopping) return;
  shared_->jobs.push_back(std::move(job));
  shared_->wake.notify_all();
}

bool BackgroundWorker::stop() {
  // A joined or detached thread is no longer joinable, so the destructor's call after an explicit
  // stop() does nothing.
  if (!thread_.joinable()) return true;
  std::unique_lock lock(shared_->mutex);
  // Set under the mutex: otherwise the thread could test the flag, miss the notification and then
  // sleep on.
  shared_->stopping = true;
  shared_->wake.notify_all();
  const bool ended = shared_->wake.wait_for(lock, stopWait_, [&] { return shared_->ended; });
  lock.unlock();
  if (ended) thread_.join();
  else thread_.detach();
  return ended;
}

}  // namespace zorvant::framework
