/*
 * Edits window titles by reading the current one, changing it as text and writing the whole string
 * back. Nothing is remembered between marking and unmarking, so a removal works on whatever title
 * the window has by then. The delay is left to a runner supplied by the caller or to a detached
 * thread.
 */
#include "capture/capture_marker.h"

#include <QString>

#include <thread>

namespace zorvant::capture {

namespace {

// Replaces one unit with one unit, so the length and the index stay valid; a proper pair is
// skipped whole.
QString replaceLoneSurrogates(QString text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      text[i] = QChar(QChar::ReplacementCharacter);
    }
  }
  return text;
}

bool hasMarker(const std::string& title) { return title.find(kCaptureMarker) != std::string::npos; }

// One left-to-right pass: text that only forms a marker once another is cut out stays.
void eraseAll(std::string& text, const std::string& needle) {
  std::string kept;
  std::size_t from = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, from)) {
    kept.append(text, from, at - from);
    from = at + needle.size();
  }
  kept.append(text, from, std::string::npos);
  text = std::move(kept);
}

}  // namespace

std::string readWindowTitle(WindowSystem& windows, std::uint32_t id, bool cut) {
  const std::string raw = windows.title(id).value_or(std::string());
  const QString decoded = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  return replaceLoneSurrogates(cut ? decoded.left(kMaxTitleUnits) : decoded).toStdString();
}

bool markCaptureWindow(WindowSystem& windows, std::uint32_t id, const DelayedRunner& later) {
  if (id == 0 || !windows.isWindow(id)) {
    return false;
  }
  if (hasMarker(readWindowTitle(windows, id, false))) {
    return true;
  }
  const std::string title = readWindowTitle(windows, id, true);
  // A failed write returns before anything is scheduled.
  if (!windows.setTitle(id, title + " " + kCaptureMarker, kSetTitleTimeout)) {
    return false;
  }
  later(std::chrono::duration_cast<std::chrono::milliseconds>(kMarkerLifetime),
        [&windows, id] { unmarkCaptureWindow(windows, id); });
  return true;
}

bool markCaptureWindow(const std::shared_ptr<WindowSystem>& windows, std::uint32_t id) {
  // The task refers to the window system by plain reference; the shared pointer captured here
  // keeps that object alive through the sleep.
  return markCaptureWindow(*windows, id, [windows](std::chrono::milliseconds delay, std::function<void()> task) {
    std::thread([windows, delay, task = std::move(task)] {
      std::this_thread::sleep_for(delay);
      task();
    }).detach();
  });
}

bool unmarkCaptureWindow(WindowSystem& windows, std::uint32_t id) {
  if (id == 0 || !windows.isWindow(id)) {
    return false;
  }
  std::string title = readWindowTitle(windows, id, false);
  if (!hasMarker(title)) {
    return true;
  }
  // The spaced form must go first: "a qlmw7f-share bqlmw7f-share" becomes "a bqlmw7f-share", then
  // "a b". The other order would leave the extra space behind.
  eraseAll(title, std::string(" ") + kCaptureMarker);
  eraseAll(title, kCaptureMarker);
  return windows.setTitle(id, title, kSetTitleTimeout);
}

}  // namespace zorvant::capture
