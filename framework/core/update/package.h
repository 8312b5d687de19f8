#pragma once
// Installing an update package: a gzip-compressed tar of the whole install folder. The archive is
// unpacked into a new folder beside the install (no entry can name a path outside it, and only
// files and folders are taken), checked to hold the program, and then swapped with the install in
// one rename. Any failure before the swap removes the new folder and leaves the install as it was.
// Plain C++ (POSIX and zlib).

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvant::framework::update {

struct InstallTarget {
  std::string installDir;   // the folder that holds the running program
  std::string programName;  // its file name, which the package must hold as an executable file
};

/** Set from another thread to stop an unpack or install before its swap. */
using CancelFlag = std::atomic<bool>;

/** What one archive may make the unpacker do; anything beyond is refused. */
struct UnpackLimits {
  std::uint64_t maxBytes = 0;      // all the compressed data inflates to: headers, names, data, padding
  std::size_t maxEntries = 10000;  // tar headers, long-name and pax headers included
  std::size_t maxPaxRecords = 10000;
  /** Well above a real package: four times the archive's own size, 1 MiB at least and 1 GiB at most. */
  static UnpackLimits forArchive(std::size_t archiveBytes);
};

/**
 * Returns nothing on success, else the reason in Russian. Leftovers of earlier installs are tidied
 * first; the old install is removed after the swap. `cancel` stops it at any point before the swap.
 */
std::optional<std::string> installPackage(std::span<const std::uint8_t> archive, const InstallTarget& target,
                                          const CancelFlag* cancel = nullptr);

/** Unpacks into the open folder `dirFd` (for tests and for the step above); the reason on failure. */
std::optional<std::string> unpackTarGz(std::span<const std::uint8_t> archive, int dirFd,
                                       const CancelFlag* cancel = nullptr);
std::optional<std::string> unpackTarGz(std::span<const std::uint8_t> archive, int dirFd, const UnpackLimits& limits,
                                       const CancelFlag* cancel = nullptr);

struct TidyResult {
  bool restored = false;             // the install was missing and its moved-aside copy was put back
  std::vector<std::string> removed;  // leftover folders removed
};

/**
 * What an interrupted install leaves beside the install folder: puts a complete moved-aside install
 * back when the folder itself is missing (a kill between the two renames of the fallback swap), then
 * removes the unpack and old-install folders of this install that no process of `procRoot` holds
 * (as its program, working folder or an open file).
 */
TidyResult tidyInstallFolder(const InstallTarget& target, const std::string& procRoot = "/proc");

}  // namespace zorvant::framework::update
