#pragma once
// The running programs: one entry per lower-cased name with the latest start time among its
// processes. The platform's process list sits behind ProcessSource; /proc implements it here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvant::processes {

/** One process as the platform lists it: its name (raw bytes) and start time, when readable. */
struct ProcessEntry {
  std::string name;
  std::optional<std::uint64_t> startTime;  // whole seconds since the Unix epoch
};

class ProcessSource {
 public:
  virtual ~ProcessSource() = default;
  /** A fresh list of every running process. */
  virtual std::vector<ProcessEntry> list() = 0;
};

/**
 * Reads a /proc tree: the name is the base name of the exe link where it can be read, else the
 * kernel's comm, never the command line; the start time is stat field 22 over the clock tick rate
 * plus btime.
 */
class ProcFsSource : public ProcessSource {
 public:
  explicit ProcFsSource(std::string root = "/proc", long clockTicksPerSecond = 0);
  std::vector<ProcessEntry> list() override;

 private:
  std::string root_;
  long ticks_;
};

struct RunningProcess {
  std::string name;
  std::uint64_t startTime = 0;  // 0 when no process of the name has a readable start time
};

/**
 * The name of one process, as the list gives it and for a window's program: the base name of its exe
 * link's target (a " (deleted)" suffix dropped), else comm; empty when neither is readable.
 */
std::string executableName(std::uint32_t pid, const std::string& root = "/proc");

/** Names made valid UTF-8 and lower-cased by the full Unicode rules; empty names dropped; unique. */
std::vector<RunningProcess> listRunningProcesses(ProcessSource& source);

/** Full Unicode lower-casing of UTF-8 text; malformed sequences become U+FFFD first. */
std::string lowerCase(std::string_view text);

/** The file name of an exe link's target, a " (deleted)" suffix dropped. */
std::string nameFromExecutablePath(std::string_view path);

/** Start time from a stat line (field 22, in clock ticks since boot); nothing when it cannot be read. */
std::optional<std::uint64_t> startTimeFromStat(std::string_view stat, std::uint64_t bootTime, long ticksPerSecond);

/** The comm field of a stat line: between the first '(' and the last ')'. */
std::string commFromStat(std::string_view stat);

}  // namespace zorvant::processes
