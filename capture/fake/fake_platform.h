#pragma once
// A scripted capture platform: the test fills in monitors and windows, the logic reads them.

#include <QImage>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/platform.h"

namespace zorvant::capture::fake {

struct FakeMonitor {
  std::uint64_t handle = 0;
  std::optional<bool> primary = false;  // nullopt: the primary test fails
  QImage image;                         // null: capture fails
};

class FakeCaptureBackend : public CaptureBackend {
 public:
  std::optional<std::vector<FakeMonitor>> monitorList = std::vector<FakeMonitor>{};  // nullopt: list fails
  std::optional<std::set<std::uint32_t>> capturable = std::set<std::uint32_t>{};     // nullopt: list fails
  std::map<std::uint32_t, QImage> windowImages;                                      // missing or null: capture fails

  std::optional<std::vector<Monitor>> monitors() override;
  std::optional<bool> isPrimary(const Monitor& monitor) override;
  std::optional<QImage> captureMonitor(const Monitor& monitor) override;
  std::optional<std::vector<std::uint32_t>> capturableWindows() override;
  std::optional<QImage> captureWindow(std::uint32_t id) override;
};

struct FakeWindow {
  std::uint32_t id = 0;
  std::optional<std::string> title = std::string("Окно");  // nullopt: unreadable
  std::uint32_t pid = 0;
  WindowFlags flags{.visible = true};
  std::optional<WindowSize> size = WindowSize{640, 480};
  bool acceptsTitle = true;  // false: setTitle is not delivered
  bool readable = true;      // false: vanished after the enumeration
};

class FakeWindowSystem : public WindowSystem {
 public:
  std::optional<std::vector<FakeWindow>> windows = std::vector<FakeWindow>{};  // nullopt: enumeration fails
  std::map<std::uint32_t, std::string> processNames;

  /** Every title sent, in order. */
  std::vector<std::pair<std::uint32_t, std::string>> sentTitles() const;
  /** The current title of a window; empty when there is no such window. */
  std::string titleOf(std::uint32_t id) const;

  std::optional<std::vector<std::uint32_t>> topLevelWindows() override;
  bool isWindow(std::uint32_t id) override;
  std::optional<WindowFlags> flags(std::uint32_t id) override;
  std::optional<std::string> title(std::uint32_t id) override;
  std::uint32_t processId(std::uint32_t id) override;
  std::optional<WindowSize> outerSize(std::uint32_t id) override;
  std::string processName(std::uint32_t pid) override;
  bool setTitle(std::uint32_t id, const std::string& title, std::chrono::milliseconds timeout) override;

 private:
  FakeWindow* find(std::uint32_t id);
  const FakeWindow* find(std::uint32_t id) const;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint32_t, std::string>> sent_;
};

}  // namespace zorvant::capture::fake
