// The X11 platform against a real X server: Xvfb started by the fixture, windows made with Xlib.

#include <gtest/gtest.h>

// Qt before Xlib: Xlib's macros (Status, CursorShape) break Qt's headers.
#include <QByteArray>
#include <QImage>

#include "capture/capture_marker.h"
#include "capture/capture_sources.h"
#include "capture/thumbnail.h"
#include "capture/x11/x11_platform.h"
#include "processes/running_processes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorvant::capture {
namespace {

// Tries each PATH entry in turn and returns the first executable Xvfb, or an empty string if there
// is none. The loop condition uses <= so that a trailing empty entry is still visited; an empty
// entry yields "/Xvfb", not the current directory.
std::string findXvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t from = 0; from <= dirs.size();) {
    // find returns npos for the last entry, which min clamps to the string's size. With
    // "/usr/bin:/bin" (13 characters) the first pass has to = 8, the second starts at 9 with to =
    // 13, and from = 14 then ends the loop.
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string candidate = dirs.substr(from, to - from) + "/Xvfb";
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    from = to + 1;
  }
  return {};
}

// Drops the prefix by length without comparing it; a string shorter than the prefix makes substr
// throw. Data that is not a JPEG gives a null image, which then fails the callers' size checks.
QImage decodeThumbnail(const std::string& dataUrl) {
  const std::string prefix = kJpegDataUrlPrefix;
  return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(dataUrl.substr(prefix.size()))), "JPEG");
}

// One Xvfb serves the whole suite, while each test gets its own Xlib connection and platform
// object. Windows vanish with the test's connection, but anything set on the root window stays in
// the server and must be removed by the test that set it.
class X11PlatformTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string xvfb = findXvfb();
    if (xvfb.empty()) {
      return;
    }
    // Xvfb picks a free display itself and writes its number to the descriptor given with
    // -displayfd. The blocking read below therefore also waits until the server is up.
    int fds[2];
    if (::pipe(fds) != 0) {
      return;
    }
    // If fork fails, server_ is -1 and the parent simply reads end-of-file below, so the tests are
    // skipped.
    server_ = ::fork();
    if (server_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    // The parent has to close its write end first: only then does a child that failed to exec and
    // exited show up here as end-of-file instead of a read that never returns.
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
      number.push_back(c);
    }
    ::close(fds[0]);
    if (!number.empty()) {
      displayName_ = ":" + number;
    }
  }

  static void TearDownTestSuite() {
    // The guard matters because kill with -1 would signal every process the user may signal, and
    // -1 is the value when no server was started or fork failed.
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
      server_ = -1;
    }
  }

  void SetUp() override {
    // The suite set-up only leaves the name empty, so each test skips itself here. TearDown still
    // runs after a skip, which is why it checks display_ for null.
    if (displayName_.empty()) {
      GTEST_SKIP() << "Xvfb is not available";
    }
    display_ = XOpenDisplay(displayName_.c_str());
    ASSERT_NE(display_, nullptr);
    platform_ = std::make_shared<x11::X11Platform>(displayName_.c_str());
    ASSERT_TRUE(platform_->connected());
  }

  void TearDown() override {
    if (display_ != nullptr) {
      XCloseDisplay(display_);  // destroys every window of the test
    }
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  // All windows are placed at the same spot, so a later one covers the earlier ones. An empty
  // title leaves _NET_WM_NAME unset, and map = false leaves the window hidden.
  Window makeWindow(const std::string& utf8Title, int width, int height, bool map = true) {
    const Window root = DefaultRootWindow(display_);
    const Window window = XCreateSimpleWindow(display_, root, 10, 10, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, 0x3366cc);
    if (!utf8Title.empty()) {
      XChangeProperty(display_, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(utf8Title.data()), static_cast<int>(utf8Title.size()));
    }
    if (map) {
      XMapWindow(display_, window);
    }
    // The platform looks at the server through another connection, so the requests must have been
    // carried out, not just queued, before it is asked anything.
    XSync(display_, False);
    return window;
  }

  // Serves atoms and window ids as well as cardinals. Xlib expects format 32 data as an array of
  // long, even where long has 64 bits, so the vector must not become one of 32-bit integers.
  void setCardinals(Window window, const char* property, Atom type, std::vector<long> values) {
    XChangeProperty(display_, window, atom(property), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    XSync(display_, False);
  }

  std::string netWmName(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length limit counts 32-bit units, so 4096 allows 16 KiB. For the 8-bit format items is
    // the number of bytes, and the buffer belongs to Xlib until XFree.
    XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 4096, False, AnyPropertyType, &type, &format, &items,
                       &after, &data);
    std::string text(reinterpret_cast<const char*>(data), items);
    XFree(data);
    return text;
  }

  static std::vector<std::uint32_t> windowIds(const std::vector<CaptureSource>& sources) {
    std::vector<std::uint32_t> ids;
    for (const auto& source : sources) {
      if (source.kind == "window") {
        ids.push_back(source.id);
      }
    }
    return ids;
  }

  static inline pid_t server_ = -1;
  static inline std::string displayName_;
  Display* display_ = nullptr;
  std::shared_ptr<x11::X11Platform> platform_;
};

// Seven windows are made and two are expected back: the small, minimised, own-process, utility and
// unmapped ones must each be left out for a different reason.
TEST_F(X11PlatformTest, ListsTheScreenAndOfferableWindowsWithThumbnails) {
  makeWindow("Крошечное", 50, 40);
  const Window minimised = makeWindow("Свёрнутое", 300, 200);
  // WM_STATE is a pair, the state and the icon window, and its type is the atom of the same name.
  setCardinals(minimised, "WM_STATE", atom("WM_STATE"), {IconicState, None});
  const Window own = makeWindow("Своё окно", 300, 200);
  // The platform runs inside this process, so a window carrying this pid counts as the program's
  // own.
  setCardinals(own, "_NET_WM_PID", XA_CARDINAL, {static_cast<long>(::getpid())});
  const Window latin1 = makeWindow("", 200, 150);
  // XStoreName sets only WM_NAME, here in Latin-1, where the byte E9 is é. The title must come
  // back as UTF-8 "Café", although there is no _NET_WM_NAME to read.
  XStoreName(display_, latin1, "Caf\xe9");
  const Window tool = makeWindow("Палитра", 300, 200);
  setCardinals(tool, "_NET_WM_WINDOW_TYPE", XA_ATOM, {static_cast<long>(atom("_NET_WM_WINDOW_TYPE_UTILITY"))});
  // On top of the others: an obscured window's pixels are undefined without a compositor.
  const Window titled = makeWindow("Окно проверки — Зорвант", 300, 200);
  makeWindow("Скрытое", 300, 200, false);
  XSync(display_, False);

  const auto sources = listCaptureSources(*platform_, *platform_);
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources[0].kind, "screen");
  EXPECT_EQ(sources[0].title, "Весь экран");
  EXPECT_TRUE(sources[0].isPrimary);
  ASSERT_TRUE(sources[0].thumbnail.has_value());
  // The 1280x800 screen scaled to a width of 320 gives a height of 800 * 320 / 1280 = 200.
  EXPECT_EQ(decodeThumbnail(*sources[0].thumbnail).size(), QSize(320, 200));

  EXPECT_EQ(windowIds(sources),
            (std::vector<std::uint32_t>{static_cast<std::uint32_t>(latin1), static_cast<std::uint32_t>(titled)}));
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[1].title, "Café");
  EXPECT_EQ(sources[2].title, "Окно проверки — Зорвант");
  EXPECT_EQ(sources[2].appName, "");
  ASSERT_TRUE(sources[2].thumbnail.has_value());
  const QImage preview = decodeThumbnail(*sources[2].thumbnail);
  // Small windows are scaled up too: 300x200 becomes 320 wide and 200 * 320 / 300 = 213 high.
  EXPECT_EQ(preview.size(), QSize(320, 213));
  // The background 0x3366cc has a blue value of 204; the check asks only for more than 150 because
  // scaling and JPEG may shift it.
  EXPECT_GT(QColor(preview.pixel(160, 100)).blue(), 150) << "the window's own background";
}

// No window manager runs here, so the test writes the client list itself, in the reverse of
// creation order, to show that the result follows the list and not the window tree.
TEST_F(X11PlatformTest, FollowsTheWindowManagersClientListAndNamesTheProcess) {
  const Window first = makeWindow("Первое", 300, 200);
  const Window second = makeWindow("Второе", 300, 200);
  // A helper process of our own stands in for another program's window.
  const pid_t other = ::fork();
  // The child never execs, so it has a pid of its own but the same executable as the test. Its
  // window is therefore listed, and its application name is known in advance.
  if (other == 0) {
    ::pause();
    ::_exit(0);
  }
  setCardinals(second, "_NET_WM_PID", XA_CARDINAL, {static_cast<long>(other)});
  const Window root = DefaultRootWindow(display_);
  // A stale entry for a window that no longer exists must be skipped quietly.
  setCardinals(root, "_NET_CLIENT_LIST", XA_WINDOW, {static_cast<long>(second), 0x3fffff0, static_cast<long>(first)});

  const auto sources = listCaptureSources(*platform_, *platform_);
  // Cleaning up comes before the checks, since a failing ASSERT leaves the function at once. A
  // client list left on the root window would steer the later tests, and the child would stay
  // behind.
  XDeleteProperty(display_, root, atom("_NET_CLIENT_LIST"));
  XSync(display_, False);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);

  EXPECT_EQ(windowIds(sources),
            (std::vector<std::uint32_t>{static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(first)}));
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[1].appName, processes::executableName(static_cast<std::uint32_t>(::getpid())));
  // The full name has 24 characters, more than the 15 that the kernel keeps as a process's short
  // name, so a truncated name fails here.
  EXPECT_EQ(sources[1].appName, "zorvant_capture_x11_test");
}

/** Closes a window right after the enumeration, as a program might while the list is built. */
class ClosingWindowSystem : public WindowSystem {
 public:
  // Borrows the inner window system and the connection; both must outlive this object.
  ClosingWindowSystem(WindowSystem& inner, Display* display, Window victim)
      : inner_(inner), display_(display), victim_(victim) {}
  std::optional<std::vector<std::uint32_t>> topLevelWindows() override {
    // The list is taken first and the window destroyed after, so the returned ids still include
    // the victim. XSync makes sure it is gone before the caller asks about it.
    auto windows = inner_.topLevelWindows();
    XDestroyWindow(display_, victim_);
    XSync(display_, False);
    return windows;
  }
  bool isWindow(std::uint32_t id) override { return inner_.isWindow(id); }
  std::optional<WindowFlags> flags(std::uint32_t id) override { return inner_.flags(id); }
  std::optional<std::string> title(std::uint32_t id) override { return inner_.title(id); }
  std::uint32_t processId(std::uint32_t id) override { return inner_.processId(id); }
  std::optional<WindowSize> outerSize(std::uint32_t id) override { return inner_.outerSize(id); }
  std::string processName(std::uint32_t pid) override { return inner_.processName(pid); }
  bool setTitle(std::uint32_t id, const std::string& title, std::chrono::milliseconds timeout) override {
    return inner_.setTitle(id, title, timeout);
  }

 private:
  WindowSystem& inner_;
  Display* display_;
  Window victim_;
};

TEST_F(X11PlatformTest, WindowClosedDuringListingIsLeftOut) {
  const Window stays = makeWindow("Остаётся", 300, 200);
  const Window closes = makeWindow("Закроется", 300, 200);
  ClosingWindowSystem closing(*platform_, display_, closes);

  const auto sources = listCaptureSources(*platform_, closing);
  EXPECT_EQ(windowIds(sources), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(stays)}));

  // Every query on the dead id has to report failure by its own means: false, an empty optional or
  // pid 0. Xlib's default error handler would end the process on BadWindow, so reaching the last
  // check also shows that the errors are trapped.
  const auto gone = static_cast<std::uint32_t>(closes);
  EXPECT_FALSE(platform_->isWindow(gone));
  EXPECT_FALSE(platform_->flags(gone).has_value());
  EXPECT_FALSE(platform_->title(gone).has_value());
  EXPECT_FALSE(platform_->outerSize(gone).has_value());
  EXPECT_FALSE(platform_->captureWindow(gone).has_value());
  EXPECT_FALSE(platform_->setTitle(gone, "x", kSetTitleTimeout));
  EXPECT_EQ(platform_->processId(gone), 0u);
}

TEST_F(X11PlatformTest, MarkerEditsTheRealTitle) {
  const Window window = makeWindow("Демонстрация", 300, 200);
  const auto id = static_cast<std::uint32_t>(window);
  std::vector<std::function<void()>> pending;
  // Stores the task and ignores the delay, so the test itself decides when the marker is taken off
  // again.
  const DelayedRunner later = [&](std::chrono::milliseconds, std::function<void()> task) {
    pending.push_back(std::move(task));
  };

  EXPECT_TRUE(markCaptureWindow(*platform_, id, later));
  EXPECT_EQ(netWmName(window), "Демонстрация qlmw7f-share");
  EXPECT_TRUE(markCaptureWindow(*platform_, id, later));
  // Marking an already marked window succeeds but schedules no second removal.
  ASSERT_EQ(pending.size(), 1u);
  pending.front()();
  EXPECT_EQ(netWmName(window), "Демонстрация");
  // The stored task has already restored the title, and unmarking a window without the marker
  // still succeeds.
  EXPECT_TRUE(unmarkCaptureWindow(*platform_, id));

  EXPECT_FALSE(markCaptureWindow(*platform_, 0, later));
  EXPECT_FALSE(markCaptureWindow(*platform_, 0x3fffff0, later));
  EXPECT_FALSE(unmarkCaptureWindow(*platform_, 0x3fffff0));
}

TEST_F(X11PlatformTest, TwoMonitorsAndTwentyWindows) {
  const Window root = DefaultRootWindow(display_);
  const Atom left = atom("ZORVANT-LEFT");
  const Atom right = atom("ZORVANT-RIGHT");
  // The left monitor claims the server's only output, which hides that output's own monitor.
  XRRScreenResources* resources = XRRGetScreenResources(display_, root);
  ASSERT_NE(resources, nullptr);
  ASSERT_GE(resources->noutput, 1);
  // The id is copied out because the resources are freed before the loop uses it.
  const RROutput output = resources->outputs[0];
  XRRFreeScreenResources(resources);
  // Splits the 1280 pixel wide screen into two halves of 640. Only the left monitor gets an output
  // slot; the right one is allocated with none, so outputs[0] must not be written for it.
  for (const auto& [name, x] : {std::pair{left, 0}, std::pair{right, 640}}) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, name == left ? 1 : 0);
    if (name == left) {
      monitor->outputs[0] = output;
    }
    monitor->name = name;
    monitor->primary = False;  // Xvfb flags no primary: the first monitor stands in
    monitor->x = x;
    monitor->y = 0;
    monitor->width = 640;
    monitor->height = 800;
    monitor->mwidth = 170;
    monitor->mheight = 210;
    XRRSetMonitor(display_, root, monitor);
    XRRFreeMonitors(monitor);
  }
  XSync(display_, False);
  for (int i = 0; i < 20; ++i) {
    makeWindow("Окно " + std::to_string(i), 400, 300);
  }

  // The time is recorded and printed but not checked, so a slow machine cannot fail the test.
  const auto began = std::chrono::steady_clock::now();
  const auto sources = listCaptureSources(*platform_, *platform_);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  RecordProperty("list_ms", static_cast<int>(took.count()));
  std::printf("list_capture_sources, 2 screens and 20 windows: %lld ms\n", static_cast<long long>(took.count()));

  // Monitors belong to the server, not to this connection, so they are removed before any ASSERT
  // can return; other tests expect a single screen.
  XRRDeleteMonitor(display_, root, left);
  XRRDeleteMonitor(display_, root, right);
  XSync(display_, False);

  ASSERT_EQ(sources.size(), 22u);
  EXPECT_EQ(sources[0].title, "Экран 1");
  EXPECT_EQ(sources[1].title, "Экран 2");
  EXPECT_TRUE(sources[0].isPrimary);
  EXPECT_FALSE(sources[1].isPrimary);
  for (const auto& source : sources) {
    ASSERT_TRUE(source.thumbnail.has_value()) << source.title;
    EXPECT_EQ(decodeThumbnail(*source.thumbnail).width(), 320) << source.title;
  }
}

}  // namespace
}  // namespace zorvant::capture
