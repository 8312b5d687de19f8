#pragma once
// A thread of its own for long jobs that a quit must not wait for (an update's unpack): jobs run in
// order and watch the stop flag; stopping sets it, drops what is queued and waits a bounded time for
// the running job, which is left to end by itself past that bound. Plain C++.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace zorvant::framework {

class BackgroundWorker {
 public:
  /** A job; it should return soon once `stop` is set. */
  using Job = std::function<void(const std::atomic<bool>& stop)>;

  explicit BackgroundWorker(std::chrono::milliseconds stopWait = std::chrono::seconds(2));
  ~BackgroundWorker();  // stops
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  /** Queues `job`; dropped once stopping began. */
  void post(Job job);
  /** Sets the stop flag and waits up to the bound; whether the thread ended within it. */
  bool stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::chrono::milliseconds stopWait_;
};

}  // namespace zorvant::framework
