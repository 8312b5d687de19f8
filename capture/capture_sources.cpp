/*
 * Builds the list of shareable sources in one pass over the monitors and one over the top-level
 * windows. A window has to pass the flag, process, title and size checks before it is added, and a
 * failed query drops that window or leaves a field empty. Thumbnails are taken last, so rejected
 * windows cost no capture. Text from other processes goes through the UTF-8 check first.
 */
#include "capture/capture_sources.h"

#include <QString>

#include <unistd.h>

#include <unordered_set>

#include "capture/thumbnail.h"

namespace zorvant::capture {

std::optional<std::string> strictUtf8(const std::string& bytes) {
  // Rejects overlong forms, encoded surrogates and anything beyond U+10FFFF.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
      // encode a surrogate.
      low = c == 0xe0 ? 0xa0 : 0x80;
      high = c == 0xed ? 0x9f : 0xbf;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      // The same for four bytes: 0xF0 needs at least 0x90, and 0xF4 at most 0x8F to stay within
      // U+10FFFF.
      low = c == 0xf0 ? 0x90 : 0x80;
      high = c == 0xf4 ? 0x8f : 0xbf;
    } else {
      return std::nullopt;
    }
    // The length test comes first and keeps the read of the second byte inside the string.
    if (i + length > n || p[i + 1] < low || p[i + 1] > high) {
      return std::nullopt;
    }
    for (std::size_t k = 2; k < length; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xbf) {
        return std::nullopt;
      }
    }
    i += length;
  }
  return bytes;
}

namespace {

std::vector<CaptureSource> listScreens(CaptureBackend& backend) {
  std::vector<CaptureSource> screens;
  const auto monitors = backend.monitors();
  if (!monitors) {
    return screens;
  }
  bool anyPrimary = false;
  for (std::size_t i = 0; i < monitors->size(); ++i) {
    const Monitor& monitor = (*monitors)[i];
    CaptureSource source;
    // Keeps the low 32 bits: handle 0x100000041 gives id 65.
    source.id = static_cast<std::uint32_t>(monitor.handle & 0xffffffffu);
    source.kind = "screen";
    source.title = monitors->size() == 1 ? std::string("Весь экран") : "Экран " + std::to_string(i + 1);
    // A failed query counts as not primary, so the fallback below can still apply.
    source.isPrimary = backend.isPrimary(monitor).value_or(false);
    anyPrimary = anyPrimary || source.isPrimary;
    if (auto image = backend.captureMonitor(monitor)) {
      source.thumbnail = makeThumbnail(*image);
    }
    screens.push_back(std::move(source));
  }
  // X servers often flag no output as primary; the page still needs one screen to preselect.
  if (!anyPrimary && !screens.empty()) {
    screens.front().isPrimary = true;
  }
  return screens;
}

bool offeredWindowFlags(const WindowFlags& flags) {
  return flags.visible && !flags.minimised && !flags.child && !flags.toolWindow;
}

}  // namespace

std::vector<CaptureSource> listCaptureSources(CaptureBackend& backend, WindowSystem& windows,
                                              std::uint32_t ownProcessId) {
  std::vector<CaptureSource> sources = listScreens(backend);

  // Stays empty when the query fails; windows are then still listed, but without thumbnails.
  std::unordered_set<std::uint32_t> capturable;
  if (auto ids = backend.capturableWindows()) {
    capturable.insert(ids->begin(), ids->end());
  }

  const auto enumerated = windows.topLevelWindows();
  if (!enumerated) {
    return sources;
  }
  // Counts listed windows only, so rejected ones do not use up the limit.
  std::size_t accepted = 0;
  for (const std::uint32_t id : *enumerated) {
    if (accepted == kMaxCaptureWindows) {
      break;
    }
    if (id == 0) {
      continue;
    }
    const auto flags = windows.flags(id);
    if (!flags || !offeredWindowFlags(*flags)) {
      continue;
    }
    const std::uint32_t pid = windows.processId(id);
    // A process id of 0 means unknown, and such a window is kept.
    if (pid != 0 && pid == ownProcessId) {
      continue;
    }
    const auto rawTitle = windows.title(id);
    const auto title = rawTitle ? strictUtf8(*rawTitle) : std::nullopt;
    // Trimming is only for the test, and also catches Unicode blanks such as U+3000; the listed
    // title keeps its spaces.
    if (!title || QString::fromStdString(*title).trimmed().isEmpty()) {
      continue;
    }
    const auto size = windows.outerSize(id);
    if (!size || size->width < kMinWindowWidth || size->height < kMinWindowHeight) {
      continue;
    }
    CaptureSource source;
    source.id = id;
    source.kind = "window";
    source.title = *title;
    if (pid != 0) {
      // An invalid process name becomes empty, whereas an invalid title rejects the window.
      source.appName = strictUtf8(windows.processName(pid)).value_or(std::string());
    }
    if (capturable.count(id) != 0) {
      if (auto image = backend.captureWindow(id)) {
        source.thumbnail = makeThumbnail(*image);
      }
    }
    sources.push_back(std::move(source));
    ++accepted;
  }
  return sources;
}

std::vector<CaptureSource> listCaptureSources(CaptureBackend& backend, WindowSystem& windows) {
  return listCaptureSources(backend, windows, static_cast<std::uint32_t>(::getpid()));
}

}  // namespace zorvant::capture
