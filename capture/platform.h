#pragma once
// The platform side of capture: monitors, window facts, images and titles.
// Every query may fail; the logic above treats a failure as "leave it out" and never throws.

#include <QImage>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvant::capture {

struct Monitor {
  std::uint64_t handle = 0;
};

/** Monitors and images. */
class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  /** Every monitor in the system's order; nullopt when the list cannot be read at all. */
  virtual std::optional<std::vector<Monitor>> monitors() = 0;
  /** Whether the system flags this monitor as the primary one; nullopt when unknown. */
  virtual std::optional<bool> isPrimary(const Monitor& monitor) = 0;
  virtual std::optional<QImage> captureMonitor(const Monitor& monitor) = 0;
  /** Ids of the windows that captureWindow can take; nullopt when the list cannot be read. */
  virtual std::optional<std::vector<std::uint32_t>> capturableWindows() = 0;
  virtual std::optional<QImage> captureWindow(std::uint32_t id) = 0;
};

struct WindowFlags {
  bool visible = false;
  bool minimised = false;
  /** A child window, not a top-level one. */
  bool child = false;
  /** Tool palettes, docks, menus, tooltips and the like: never offered for capture. */
  bool toolWindow = false;
};

struct WindowSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

/** Top-level windows of every process: enumeration, facts and titles. Titles are raw UTF-8 bytes. */
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  /** Top-level windows in enumeration order; nullopt when the enumeration fails. */
  virtual std::optional<std::vector<std::uint32_t>> topLevelWindows() = 0;
  virtual bool isWindow(std::uint32_t id) = 0;
  /** nullopt when the window cannot be read (for instance it has just closed). */
  virtual std::optional<WindowFlags> flags(std::uint32_t id) = 0;
  /** The title as the window gives it, undecoded; nullopt when unreadable. */
  virtual std::optional<std::string> title(std::uint32_t id) = 0;
  /** 0 when unknown. */
  virtual std::uint32_t processId(std::uint32_t id) = 0;
  /** The outer size, frame included; nullopt when unreadable. */
  virtual std::optional<WindowSize> outerSize(std::uint32_t id) = 0;
  /** Base name of the process's executable; empty when it cannot be read. */
  virtual std::string processName(std::uint32_t pid) = 0;
  /** Sets the title (UTF-8); true when the change was delivered within the timeout. */
  virtual bool setTitle(std::uint32_t id, const std::string& title, std::chrono::milliseconds timeout) = 0;
};

/** One platform's two sides; often one object that implements both. */
struct CapturePlatform {
  std::shared_ptr<CaptureBackend> backend;
  std::shared_ptr<WindowSystem> windows;
};

}  // namespace zorvant::capture
