/*
 * Lists and captures monitors and windows, and reads or sets window properties, over one Xlib
 * connection. A method that sends requests takes mutex_ first and then opens an ErrorTrap, which
 * holds the process-wide trapMutex, so X errors become empty results instead of reaching the
 * process's handler. Methods that take a window id do this through onWindow. The nested State
 * holds the connection, the interned atoms, the request helpers and a monitor table; monitors()
 * fills that table, so it has to run before isPrimary() or captureMonitor() can find anything.
 */
#include "capture/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "processes/running_processes.h"

namespace zorvant::capture::x11 {

namespace {

// Xlib's error handler is process-wide; a trap swaps it in for one call on our connection only.
std::mutex trapMutex;
// These three belong to whichever ErrorTrap currently holds trapMutex.
Display* trappedDisplay = nullptr;
int trappedError = 0;
XErrorHandler previousHandler = nullptr;

// Runs inside Xlib while it reads replies, so it only records the code. Errors on other
// connections go on to the handler that was installed before, since Xlib's default one would end
// the process.
int trapHandler(Display* display, XErrorEvent* event) {
  if (display == trappedDisplay) {
    trappedError = event->error_code;
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

// Catches X errors on one connection for the length of a scope. Requests are buffered and their
// errors arrive later, so each boundary needs an XSync to assign an error to the right side. Traps
// cannot be nested on one thread, because trapMutex is not recursive.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : lock_(trapMutex), display_(display) {
    // Flushes out errors of earlier requests while the previous handler is still in place, so they
    // are not blamed on this trap.
    XSync(display_, False);
    trappedDisplay = display_;
    trappedError = 0;
    previousHandler = XSetErrorHandler(trapHandler);
  }
  ~ErrorTrap() {
    // Late errors must arrive before the handler is put back. The lock is a member, so it is
    // released only after this body has finished.
    XSync(display_, False);
    XSetErrorHandler(previousHandler);
    trappedDisplay = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  /** Whether any request since the trap (or the last reset) failed. */
  bool failed() {
    XSync(display_, False);
    return trappedError != 0;
  }
  // Forgets earlier failures, so that one vanished window does not spoil the checks for the next.
  void reset() {
    XSync(display_, False);
    trappedError = 0;
  }

 private:
  std::lock_guard<std::mutex> lock_;
  Display* display_;
};

struct Property {
  Atom type = None;
  int format = 0;
  // Xlib returns format 32 items as C longs, so on a 64-bit system two items take 16 bytes here,
  // not 8.
  std::vector<unsigned char> bytes;  // for format 32: an array of long
  unsigned long items = 0;
};

// Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough. For example 0xe9
// becomes 0xc3 (0xc0 | 3) followed by 0xa9 (0x80 | 0x29).
std::string latin1ToUtf8(const std::string& latin1) {
  std::string out;
  for (const unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

// Without a NUL, find() returns npos and substr() keeps the whole text.
std::string upToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

QImage toQImage(XImage* image) {
  const int width = image->width;
  const int height = image->height;
  if (image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
      image->blue_mask == 0xff && image->byte_order == LSBFirst) {
    // This QImage only borrows the XImage's buffer. The deep copy is what lets grab() destroy the
    // XImage straight afterwards.
    return QImage(reinterpret_cast<const uchar*>(image->data), width, height, image->bytes_per_line,
                  QImage::Format_RGB32)
        .copy();
  }
  // Other visuals: slow but general.
  auto shiftOf = [](unsigned long mask) {
    // Splits a channel mask into its shift and its largest value: 0xf800 gives shift 11 and
    // maximum 31. A zero mask stays 0 and is rejected below, before it could become a divisor.
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return std::pair<int, unsigned long>(shift, mask);
  };
  const auto [rs, rm] = shiftOf(image->red_mask);
  const auto [gs, gm] = shiftOf(image->green_mask);
  const auto [bs, bm] = shiftOf(image->blue_mask);
  if (rm == 0 || gm == 0 || bm == 0) {
    return {};
  }
  QImage out(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Stretches a channel to 0..255 with integer division: for a maximum of 31, 31 becomes 255
      // and 16 becomes 131.
      const auto scale = [](unsigned long value, unsigned long max) { return static_cast<int>(value * 255 / max); };
      line[x] = qRgb(scale((pixel >> rs) & rm, rm), scale((pixel >> gs) & gm, gm), scale((pixel >> bs) & bm, bm));
    }
  }
  return out;
}

}  // namespace

struct X11Platform::State {
  Display* display = nullptr;
  Window root = None;
  bool randr = false;
  struct MonitorRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool primary = false;
  };
  // Keyed by monitor handle and replaced by each successful monitors() call, so positions are as
  // old as that call.
  std::map<std::uint64_t, MonitorRect> monitors;

  Atom netClientList = None, netWmName = None, utf8String = None, netWmPid = None, netWmState = None,
       netWmStateHidden = None, wmState = None, netWmWindowType = None, netFrameExtents = None;
  std::vector<Atom> toolTypes;

  // Reads a property of any type, up to maxLongs 32-bit units, which is 256 KiB by default. A
  // property that does not exist is nullopt, while one that exists but is empty has zero items.
  // Callers check format before using the bytes.
  std::optional<Property> property(Window window, Atom name, long maxLongs = 1 << 16) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, maxLongs, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) != Success) {
      return std::nullopt;
    }
    Property result;
    result.type = type;
    result.format = format;
    result.items = items;
    // Freed before the type check below, so the early return for a missing property cannot leak
    // the buffer.
    if (data != nullptr) {
      const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
      result.bytes.assign(data, data + items * unit);
      XFree(data);
    }
    if (type == None) {
      return std::nullopt;
    }
    return result;
  }

  // Gives an empty list for a missing property, a format other than 32 and an empty property
  // alike, so callers must test the size before indexing.
  std::vector<long> longs(Window window, Atom name) {
    const auto prop = property(window, name);
    if (!prop || prop->format != 32) {
      return {};
    }
    std::vector<long> values(prop->items);
    std::copy_n(reinterpret_cast<const long*>(prop->bytes.data()), prop->items, values.data());
    return values;
  }

  // Also serves as the existence test for a window. It resets the trap first, so a later
  // trap.failed() in the caller covers only requests made from here on.
  std::optional<XWindowAttributes> attributes(Window window, ErrorTrap& trap) {
    XWindowAttributes attrs{};
    trap.reset();
    if (XGetWindowAttributes(display, window, &attrs) == 0 || trap.failed()) {
      return std::nullopt;
    }
    return attrs;
  }

  // Prefers the window manager's client list. A list that exists but is empty is a valid answer
  // and does not lead to the fallback; nullopt means that the tree query failed.
  std::optional<std::vector<std::uint32_t>> clientWindows(ErrorTrap& trap) {
    std::vector<std::uint32_t> ids;
    if (const auto prop = property(root, netClientList); prop && prop->format == 32) {
      for (const long window : longs(root, netClientList)) {
        ids.push_back(static_cast<std::uint32_t>(window));
      }
      return ids;
    }
    // No window manager: the children of the root are the top-level windows, bottom to top.
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    trap.reset();
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0 || trap.failed()) {
      return std::nullopt;
    }
    for (unsigned int i = 0; i < count; ++i) {
      ids.push_back(static_cast<std::uint32_t>(children[i]));
    }
    if (children != nullptr) {
      XFree(children);
    }
    return ids;
  }

  // The rectangle is relative to the given window. Empty or negative sizes are refused before the
  // unsigned casts, where -80 would turn into a huge width.
  std::optional<QImage> grab(Window window, int x, int y, int width, int height, ErrorTrap& trap) {
    if (width <= 0 || height <= 0) {
      return std::nullopt;
    }
    trap.reset();
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr || trap.failed()) {
      if (image != nullptr) {
        XDestroyImage(image);
      }
      return std::nullopt;
    }
    QImage result = toQImage(image);
    XDestroyImage(image);
    if (result.isNull()) {
      return std::nullopt;
    }
    return result;
  }
};

// A display that cannot be opened is not an exception: the pointer stays null, connected() reports
// false and the other methods that need the display check for it.
X11Platform::X11Platform(const char* displayName) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.display = XOpenDisplay(displayName);
  if (s.display == nullptr) {
    return;
  }
  s.root = DefaultRootWindow(s.display);
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // The monitor list used by monitors() came with RandR 1.5, so an older server leaves randr
  // false.
  s.randr = XRRQueryExtension(s.display, &eventBase, &errorBase) && XRRQueryVersion(s.display, &major, &minor) &&
            (major > 1 || (major == 1 && minor >= 5));
  // The order matters: entries 0 to 8 are assigned by index below, and everything from 9 on is
  // treated as a tool window type. A new single atom has to go before the types, with the offset
  // moved to match.
  const char* names[] = {"_NET_CLIENT_LIST",
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "_NET_WM_PID",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_HIDDEN",
                         "WM_STATE",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_FRAME_EXTENTS",
                         "_NET_WM_WINDOW_TYPE_UTILITY",
                         "_NET_WM_WINDOW_TYPE_TOOLBAR",
                         "_NET_WM_WINDOW_TYPE_MENU",
                         "_NET_WM_WINDOW_TYPE_DOCK",
                         "_NET_WM_WINDOW_TYPE_DESKTOP",
                         "_NET_WM_WINDOW_TYPE_SPLASH",
                         "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                         "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                         "_NET_WM_WINDOW_TYPE_TOOLTIP",
                         "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                         "_NET_WM_WINDOW_TYPE_COMBO",
                         "_NET_WM_WINDOW_TYPE_DND"};
  constexpr int kCount = static_cast<int>(std::size(names));
  Atom atoms[kCount] = {};
  // One round trip covers the whole table. Passing False creates missing atoms, so a name unknown
  // to the server still gets a usable value instead of None.
  XInternAtoms(s.display, const_cast<char**>(names), kCount, False, atoms);
  s.netClientList = atoms[0];
  s.netWmName = atoms[1];
  s.utf8String = atoms[2];
  s.netWmPid = atoms[3];
  s.netWmState = atoms[4];
  s.netWmStateHidden = atoms[5];
  s.wmState = atoms[6];
  s.netWmWindowType = atoms[7];
  s.netFrameExtents = atoms[8];
  s.toolTypes.assign(atoms + 9, atoms + kCount);
}

X11Platform::~X11Platform() {
  if (state_->display != nullptr) {
    XCloseDisplay(state_->display);
  }
}

// Common frame for queries on one window: lock, reject a missing connection or id 0, open a trap,
// run the body. The body runs with both mutexes held, so it must use State's helpers and not call
// another method that opens a trap.
template <typename Result, typename Body>
Result X11Platform::onWindow(std::uint32_t id, Result none, Body&& body) {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  if (s.display == nullptr || id == 0) {
    return none;
  }
  ErrorTrap trap(s.display);
  return body(s, trap);
}

// Needs no lock, as the display pointer is set only in the constructor.
bool X11Platform::connected() const { return state_->display != nullptr; }

std::optional<std::vector<Monitor>> X11Platform::monitors() {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  if (s.display == nullptr || !s.randr) {
    return std::nullopt;
  }
  ErrorTrap trap(s.display);
  int count = 0;
  // True asks for active monitors only.
  XRRMonitorInfo* infos = XRRGetMonitors(s.display, s.root, True, &count);
  if (infos == nullptr || trap.failed()) {
    return std::nullopt;
  }
  std::vector<Monitor> list;
  // Cleared only once the query has succeeded, so a failure leaves the previous table usable.
  s.monitors.clear();
  for (int i = 0; i < count; ++i) {
    // The monitor's name atom is its stable handle on X11.
    const auto handle = static_cast<std::uint64_t>(infos[i].name);
    s.monitors[handle] =
        State::MonitorRect{infos[i].x, infos[i].y, infos[i].width, infos[i].height, infos[i].primary != 0};
    list.push_back(Monitor{handle});
  }
  XRRFreeMonitors(infos);
  return list;
}

// Answers from the table without asking the server; nullopt means the handle was not in the last
// list.
std::optional<bool> X11Platform::isPrimary(const Monitor& monitor) {
  std::lock_guard lock(mutex_);
  const auto found = state_->monitors.find(monitor.handle);
  if (found == state_->monitors.end()) {
    return std::nullopt;
  }
  return found->second.primary;
}

std::optional<QImage> X11Platform::captureMonitor(const Monitor& monitor) {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  const auto found = s.monitors.find(monitor.handle);
  if (s.display == nullptr || found == s.monitors.end()) {
    return std::nullopt;
  }
  ErrorTrap trap(s.display);
  const auto& rect = found->second;
  // A monitor is a rectangle of the root window, so its picture is cut from there.
  return s.grab(s.root, rect.x, rect.y, rect.width, rect.height, trap);
}

std::optional<std::vector<std::uint32_t>> X11Platform::capturableWindows() {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  if (s.display == nullptr) {
    return std::nullopt;
  }
  ErrorTrap trap(s.display);
  auto windows = s.clientWindows(trap);
  if (!windows) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> capturable;
  for (const std::uint32_t id : *windows) {
    // A window can close between the listing and this query. It is then left out, without failing
    // the whole list.
    const auto attrs = s.attributes(id, trap);
    // Viewable means that the window and its ancestors are mapped. InputOnly windows have no
    // pixels to read.
    if (attrs && attrs->map_state == IsViewable && attrs->c_class == InputOutput) {
      capturable.push_back(id);
    }
  }
  return capturable;
}

std::optional<QImage> X11Platform::captureWindow(std::uint32_t id) {
  return onWindow(id, std::optional<QImage>(), [&](State& s, ErrorTrap& trap) -> std::optional<QImage> {
    const auto attrs = s.attributes(id, trap);
    if (!attrs || attrs->map_state != IsViewable) {
      return std::nullopt;
    }
    // XGetImage refuses a rectangle that leaves the screen: take the part of the window on it.
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    trap.reset();
    if (!XTranslateCoordinates(s.display, id, s.root, 0, 0, &rootX, &rootY, &child) || trap.failed()) {
      return std::nullopt;
    }
    const int screenWidth = DisplayWidth(s.display, DefaultScreen(s.display));
    const int screenHeight = DisplayHeight(s.display, DefaultScreen(s.display));
    // Clips in window coordinates. An 800-wide window at x = -100 on a 1920-wide screen gives left
    // 100 and right 800, so 700 columns are read. At x = 2000, right is -80, and grab() refuses
    // the negative width.
    const int left = std::max(0, -rootX);
    const int top = std::max(0, -rootY);
    const int right = std::min(attrs->width, screenWidth - rootX);
    const int bottom = std::min(attrs->height, screenHeight - rootY);
    return s.grab(id, left, top, right - left, bottom - top, trap);
  });
}

std::optional<std::vector<std::uint32_t>> X11Platform::topLevelWindows() {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  if (s.display == nullptr) {
    return std::nullopt;
  }
  ErrorTrap trap(s.display);
  return s.clientWindows(trap);
}

bool X11Platform::isWindow(std::uint32_t id) {
  return onWindow(id, false, [&](State& s, ErrorTrap& trap) -> bool { return s.attributes(id, trap).has_value(); });
}

std::optional<WindowFlags> X11Platform::flags(std::uint32_t id) {
  return onWindow(id, std::optional<WindowFlags>(), [&](State& s, ErrorTrap& trap) -> std::optional<WindowFlags> {
    const auto attrs = s.attributes(id, trap);
    if (!attrs) {
      return std::nullopt;
    }
    WindowFlags flags;
    flags.visible = attrs->map_state == IsViewable;
    const auto wmState = s.longs(id, s.wmState);
    const auto netState = s.longs(id, s.netWmState);
    // Either sign is enough: the older WM_STATE holds the state in its first item, while
    // _NET_WM_STATE is a list that may contain the hidden atom anywhere.
    flags.minimised =
        (!wmState.empty() && wmState[0] == IconicState) ||
        std::find(netState.begin(), netState.end(), static_cast<long>(s.netWmStateHidden)) != netState.end();
    // Only top-level windows are enumerated on X11.
    flags.child = false;
    const auto types = s.longs(id, s.netWmWindowType);
    const bool toolType = std::any_of(types.begin(), types.end(), [&](long type) {
      return std::find(s.toolTypes.begin(), s.toolTypes.end(), static_cast<Atom>(type)) != s.toolTypes.end();
    });
    // Override-redirect windows are menus, tooltips and drag icons: the window manager never sees them.
    flags.toolWindow = toolType || attrs->override_redirect || attrs->c_class == InputOnly;
    // Property reads fail quietly as empty lists, so without this check a window that closed
    // midway would be reported as neither minimised nor a tool window.
    if (trap.failed()) {
      return std::nullopt;
    }
    return flags;
  });
}

// Distinguishes a window that is gone (nullopt) from one without a readable title (empty string).
// Sources are tried in order: _NET_WM_NAME as it stands, then WM_NAME converted according to its
// type.
std::optional<std::string> X11Platform::title(std::uint32_t id) {
  return onWindow(id, std::optional<std::string>(), [&](State& s, ErrorTrap& trap) -> std::optional<std::string> {
    if (!s.attributes(id, trap)) {
      return std::nullopt;
    }
    if (const auto name = s.property(id, s.netWmName); name && name->format == 8) {
      return upToNul(std::string(name->bytes.begin(), name->bytes.end()));
    }
    const auto name = s.property(id, XA_WM_NAME);
    if (trap.failed()) {
      return std::nullopt;
    }
    if (!name || name->format != 8) {
      return std::string();
    }
    const std::string raw = upToNul(std::string(name->bytes.begin(), name->bytes.end()));
    if (name->type == XA_STRING) {
      return latin1ToUtf8(raw);
    }
    if (name->type == s.utf8String) {
      return raw;
    }
    // COMPOUND_TEXT and other encodings: let Xlib convert.
    XTextProperty text{};
    text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(raw.data()));
    text.encoding = name->type;
    text.format = 8;
    text.nitems = raw.size();
    char** list = nullptr;
    int count = 0;
    std::string converted;
    // A negative result is an error, while a positive one counts characters that could not be
    // converted, so a partly converted title is still accepted.
    if (Xutf8TextPropertyToTextList(s.display, &text, &list, &count) >= Success && list != nullptr) {
      if (count > 0 && list[0] != nullptr) {
        converted = list[0];
      }
      XFreeStringList(list);
    }
    return converted;
  });
}

// Returns 0 when the window is gone, has no such property or holds a value that is not positive.
std::uint32_t X11Platform::processId(std::uint32_t id) {
  return onWindow(id, std::uint32_t{0}, [&](State& s, ErrorTrap& trap) -> std::uint32_t {
    const auto pid = s.longs(id, s.netWmPid);
    if (trap.failed() || pid.empty() || pid[0] <= 0) {
      return 0;
    }
    return static_cast<std::uint32_t>(pid[0]);
  });
}

std::optional<WindowSize> X11Platform::outerSize(std::uint32_t id) {
  return onWindow(id, std::optional<WindowSize>(), [&](State& s, ErrorTrap& trap) -> std::optional<WindowSize> {
    const auto attrs = s.attributes(id, trap);
    if (!attrs) {
      return std::nullopt;
    }
    WindowSize size{attrs->width + 2 * attrs->border_width, attrs->height + 2 * attrs->border_width};
    // A reparenting window manager puts its frame around the client; count it as Windows does.
    if (const auto extents = s.longs(id, s.netFrameExtents); extents.size() == 4) {
      size.width += static_cast<std::int32_t>(extents[0] + extents[1]);
      size.height += static_cast<std::int32_t>(extents[2] + extents[3]);
    }
    return size;
  });
}

std::string X11Platform::processName(std::uint32_t pid) { return processes::executableName(pid); }

bool X11Platform::setTitle(std::uint32_t id, const std::string& title, std::chrono::milliseconds) {
  // Setting a property goes to the X server, not to the window's program: a hung program cannot
  // hold us up, so the timeout has nothing to bound here.
  return onWindow(id, false, [&](State& s, ErrorTrap& trap) -> bool {
    const auto* data = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    // Both names are written because title() prefers the first, while other readers may know only
    // WM_NAME. The UTF-8 type on the second lets title() return it unconverted.
    XChangeProperty(s.display, id, s.netWmName, s.utf8String, 8, PropModeReplace, data, length);
    XChangeProperty(s.display, id, XA_WM_NAME, s.utf8String, 8, PropModeReplace, data, length);
    // The changes are only queued until failed() syncs, so this is where a closed window shows up.
    return !trap.failed();
  });
}

CapturePlatform openX11Platform() {
  auto platform = std::make_shared<X11Platform>();
  // The same object fills both places, so they share one connection, one lock and one monitor
  // table.
  return {platform, platform};
}

}  // namespace zorvant::capture::x11
