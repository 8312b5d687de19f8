/*
 * Hands work to the application object's thread without waiting for it; with no application, fn
 * runs on the caller's thread.
 */
#include "framework/qt/main_thread.h"

#include <utility>

namespace zorvant::framework {

void runOnMainThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace zorvant::framework
