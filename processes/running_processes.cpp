#include "processes/running_processes.h"

#include <unistd.h>

#include <QString>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace zorvant::processes {
namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

std::optional<std::uint64_t> parseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> bootTime(const std::filesystem::path& root) {
  const auto stat = readFile(root / "stat");
  if (!stat) return std::nullopt;
  std::istringstream lines(*stat);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("btime ", 0) == 0) return parseNumber(std::string_view(line).substr(6));
  }
  return std::nullopt;
}

// The kernel's comm file without its line end; the stat line's comm field when the file is gone.
std::string commName(const std::filesystem::path& dir, const std::optional<std::string>& stat) {
  if (auto comm = readFile(dir / "comm")) {
    while (!comm->empty() && comm->back() == '\n') comm->pop_back();
    return std::move(*comm);
  }
  return stat ? commFromStat(*stat) : std::string();
}

// The base name of the exe link where it can be read, else comm. Never cmdline: programs rewrite it
// with their arguments ("sshd: user@pts/0", a browser helper's switches and tokens).
std::string processName(const std::filesystem::path& dir, const std::optional<std::string>& stat) {
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink(dir / "exe", ec).string();
  if (!ec) {
    if (std::string name = nameFromExecutablePath(exe); !name.empty()) return name;
  }
  return commName(dir, stat);
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string lowerCase(std::string_view text) {
  // QString::fromUtf8 replaces malformed sequences with U+FFFD; toLower applies the full rules.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

std::string nameFromExecutablePath(std::string_view path) {
  // An executable replaced on disk since the start still names the program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string commFromStat(std::string_view stat) {
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return std::string(stat.substr(open + 1, close - open - 1));
}

std::optional<std::uint64_t> startTimeFromStat(std::string_view stat, std::uint64_t bootTime, long ticksPerSecond) {
  // The comm field may hold blanks and parentheses: the fields after it start behind the last ')'.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos || ticksPerSecond <= 0) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // Field 3 (state) is the first behind ')'; field 22 is the twentieth.
  for (int field = 3; field <= 22; ++field) {
    const auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const auto end = std::min(rest.find(' '), rest.size());
    if (field == 22) {
      const auto ticks = parseNumber(rest.substr(0, end));
      if (!ticks) return std::nullopt;
      return bootTime + *ticks / static_cast<std::uint64_t>(ticksPerSecond);
    }
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

ProcFsSource::ProcFsSource(std::string root, long clockTicksPerSecond)
    : root_(std::move(root)), ticks_(clockTicksPerSecond > 0 ? clockTicksPerSecond : sysconf(_SC_CLK_TCK)) {}

std::vector<ProcessEntry> ProcFsSource::list() {
  namespace fs = std::filesystem;
  std::vector<ProcessEntry> out;
  const fs::path root(root_);
  const auto boot = bootTime(root);
  std::error_code ec;
  fs::directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (!allDigits(pid)) continue;
    // A process may end while it is read; whatever is missing counts as unknown.
    ProcessEntry entry;
    const auto stat = readFile(it->path() / "stat");
    entry.name = processName(it->path(), stat);
    if (stat && boot) entry.startTime = startTimeFromStat(*stat, *boot, ticks_);
    out.push_back(std::move(entry));
  }
  return out;
}

std::string executableName(std::uint32_t pid, const std::string& root) {
  if (pid == 0) return {};
  const std::filesystem::path dir = std::filesystem::path(root) / std::to_string(pid);
  return processName(dir, readFile(dir / "stat"));
}

std::vector<RunningProcess> listRunningProcesses(ProcessSource& source) {
  std::unordered_map<std::string, std::uint64_t> latest;
  for (const ProcessEntry& entry : source.list()) {
    if (entry.name.empty()) continue;
    std::string name = lowerCase(entry.name);
    if (name.empty()) continue;
    auto& start = latest.try_emplace(std::move(name), 0).first->second;
    start = std::max(start, entry.startTime.value_or(0));
  }
  std::vector<RunningProcess> out;
  out.reserve(latest.size());
  for (auto& [name, start] : latest) out.push_back({name, start});
  return out;
}

}  // namespace zorvant::processes
