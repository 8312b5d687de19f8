#pragma once
// The one application object of a test binary whose tests need an event loop (helper threads,
// sockets, timers); gtest runs every test on the main thread.

#include <QCoreApplication>

namespace zorvant::framework {

inline QCoreApplication& testApplication(const char* name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

}  // namespace zorvant::framework
