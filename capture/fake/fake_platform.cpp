/*
 * Answers capture and window queries from fields that a test fills in, with an empty optional or a
 * null image scripting a failure. The window system's interface methods take the mutex and then
 * look the window up through find(), which takes no lock itself. Titles set through the interface
 * change the scripted window and are also logged, so a test can check both the result and the
 * number of writes.
 */
#include "capture/fake/fake_platform.h"

namespace zorvant::capture::fake {

std::optional<std::vector<Monitor>> FakeCaptureBackend::monitors() {
  if (!monitorList) {
    return std::nullopt;
  }
  std::vector<Monitor> list;
  for (const auto& monitor : *monitorList) {
    list.push_back(Monitor{monitor.handle});
  }
  return list;
}

// Gives nullopt both for an unknown monitor and for one scripted to fail the query.
std::optional<bool> FakeCaptureBackend::isPrimary(const Monitor& monitor) {
  for (const auto& candidate : monitorList.value_or(std::vector<FakeMonitor>{})) {
    if (candidate.handle == monitor.handle) {
      return candidate.primary;
    }
  }
  return std::nullopt;
}

std::optional<QImage> FakeCaptureBackend::captureMonitor(const Monitor& monitor) {
  for (const auto& candidate : monitorList.value_or(std::vector<FakeMonitor>{})) {
    // A null image counts as a failed capture, not as an empty picture.
    if (candidate.handle == monitor.handle && !candidate.image.isNull()) {
      return candidate.image;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> FakeCaptureBackend::capturableWindows() {
  if (!capturable) {
    return std::nullopt;
  }
  return std::vector<std::uint32_t>(capturable->begin(), capturable->end());
}

std::optional<QImage> FakeCaptureBackend::captureWindow(std::uint32_t id) {
  const auto found = windowImages.find(id);
  if (found == windowImages.end() || found->second.isNull()) {
    return std::nullopt;
  }
  return found->second;
}

// Call with the mutex held from the locking methods; locking again here would deadlock, as the
// mutex is not recursive. A window marked unreadable is treated as gone.
FakeWindow* FakeWindowSystem::find(std::uint32_t id) {
  if (!windows) {
    return nullptr;
  }
  for (auto& window : *windows) {
    if (window.id == id && window.readable) {
      return &window;
    }
  }
  return nullptr;
}

const FakeWindow* FakeWindowSystem::find(std::uint32_t id) const {
  // The cast lets both overloads share one search, which itself modifies nothing.
  return const_cast<FakeWindowSystem*>(this)->find(id);
}

// Returns a copy, so the caller can inspect it after the lock is released.
std::vector<std::pair<std::uint32_t, std::string>> FakeWindowSystem::sentTitles() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::string FakeWindowSystem::titleOf(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  const FakeWindow* window = find(id);
  // A missing window and an unreadable title both give an empty string.
  return window != nullptr ? window->title.value_or(std::string()) : std::string();
}

std::optional<std::vector<std::uint32_t>> FakeWindowSystem::topLevelWindows() {
  std::lock_guard lock(mutex_);
  if (!windows) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> ids;
  for (const auto& window : *windows) {
    // Unreadable windows are listed too, which lets a test script a window that closes between
    // enumeration and the next query.
    ids.push_back(window.id);
  }
  return ids;
}

bool FakeWindowSystem::isWindow(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  return find(id) != nullptr;
}

std::optional<WindowFlags> FakeWindowSystem::flags(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const FakeWindow* window = find(id);
  return window != nullptr ? std::optional<WindowFlags>(window->flags) : std::nullopt;
}

std::optional<std::string> FakeWindowSystem::title(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const FakeWindow* window = find(id);
  return window != nullptr ? window->title : std::nullopt;
}

std::uint32_t FakeWindowSystem::processId(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const FakeWindow* window = find(id);
  // Zero stands for an unknown process, as the listing code expects.
  return window != nullptr ? window->pid : 0;
}

std::optional<WindowSize> FakeWindowSystem::outerSize(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const FakeWindow* window = find(id);
  return window != nullptr ? window->size : std::nullopt;
}

std::string FakeWindowSystem::processName(std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  const auto found = processNames.find(pid);
  return found != processNames.end() ? found->second : std::string();
}

// The timeout is ignored, since the answer is immediate.
bool FakeWindowSystem::setTitle(std::uint32_t id, const std::string& title, std::chrono::milliseconds) {
  std::lock_guard lock(mutex_);
  FakeWindow* window = find(id);
  // A refused title returns before the log, so sentTitles() holds accepted writes only.
  if (window == nullptr || !window->acceptsTitle) {
    return false;
  }
  sent_.emplace_back(id, title);
  window->title = title;
  return true;
}

}  // namespace zorvant::capture::fake
