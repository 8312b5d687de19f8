#pragma once
// Installing an update package: a gzip-compressed tar of the whole install folder. The archive is
// unpacked into a new folder beside the install (no entry can name a path outside it, and only
// files and folders are taken), checked to hold the program, and then swapped with the install in
// one rename. Any failure before the swap removes the new folder and leaves the install as it was.
// Plain C++ (POSIX and zlib).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zorvant::framework::update {

struct InstallTarget {
  std::string installDir;   // the folder that holds the running program
  std::string programName;  // its file name, which the package must hold as an executable file
};

/** Returns nothing on success, else the reason in Russian. The old install is removed after the swap. */
std::optional<std::string> installPackage(std::span<const std::uint8_t> archive, const InstallTarget& target);

/** Unpacks into the open folder `dirFd` (for tests and for the step above); the reason on failure. */
std::optional<std::string> unpackTarGz(std::span<const std::uint8_t> archive, int dirFd);

}  // namespace zorvant::framework::update
