/*
 * Runs a function on a new thread of a chosen stack size, waits for it and reports how it ended.
 */
#include "framework/core/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace zorvant::framework {
namespace {

// Lives on the stack of runOnThread(), which joins the thread before returning, so the raw
// pointers stay valid.
struct ThreadJob {
  const std::function<void()>* body;
  std::string name;
  ThreadOutcome outcome;
};

void* threadMain(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  // Thread names are limited to 15 bytes on Linux.
  pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
  // An exception leaving a thread's start function would end the process, so it is turned into an
  // outcome.
  try {
    (*job->body)();
  } catch (const std::exception& error) {
    job->outcome = {ThreadOutcome::Status::Failed, error.what()};
  } catch (...) {
    job->outcome = {ThreadOutcome::Status::Failed, "unknown error"};
  }
  return nullptr;
}

}  // namespace

ThreadOutcome runOnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body) {
  // The outcome starts as Finished and is changed only by a caught exception.
  ThreadJob job{&body, std::string(name), {}};
  pthread_attr_t attr;
  // These calls return the error number instead of setting errno. The first failure skips the
  // later steps and keeps its code: 22 reads "Invalid argument (os error 22)".
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, &threadMain, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return {ThreadOutcome::Status::NotStarted,
            std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")"};
  }
  pthread_join(thread, nullptr);
  return job.outcome;
}

}  // namespace zorvant::framework
