#pragma once
// Work handed to the main thread, where every window, page and bridge lives.

#include <QCoreApplication>
#include <QThread>

#include <functional>

namespace zorvant::framework {

/** Runs fn on the main thread: at once when called there, queued otherwise. */
void runOnMainThread(std::function<void()> fn);

/** Runs fn on the main thread and waits for its answer. */
template <class R>
R queryOnMainThread(const std::function<R()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) return fn();
  R result{};
  QMetaObject::invokeMethod(
      app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace zorvant::framework
