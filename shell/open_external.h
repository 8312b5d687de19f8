#pragma once
// open_external: http(s) addresses only, handed unchanged to the system's opener.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zorvant::shell {

inline constexpr char kExternalUrlRefused[] = "разрешены только http(s)-ссылки";

/** Begins with "https://" or "http://", byte for byte; nothing else is looked at. */
bool isAllowedExternalUrl(std::string_view url);

class ExternalOpener {
 public:
  virtual ~ExternalOpener() = default;
  /** Asks the system to open the address; returns its error text when it refuses. May block briefly. */
  virtual std::optional<std::string> open(const std::string& url) = 0;
};

/**
 * What the opener's end tells, from its wait status: nothing when it exited with 0, else a text
 * that names the program (xdg-open's 3 and 4: no program for the address, the program failed).
 */
std::optional<std::string> openerFailure(const std::string& program, int waitStatus);

/**
 * xdg-open, or the program named by ZORVANT_OPENER when that is set and not empty, so that
 * tests of the whole program can point it at a recorder instead of a browser.
 */
std::string defaultOpenerProgram();

/**
 * Starts the desktop's opener (xdg-open) with the address as its one argument, never through a
 * shell, and waits for its answer. An opener that is still busy after `wait` has handed the address
 * on (to a browser that it waits for): that counts as accepted, and it is reaped in the background.
 */
class SpawnOpener final : public ExternalOpener {
 public:
  static constexpr std::chrono::milliseconds kDefaultWait{10000};
  SpawnOpener() : program_(defaultOpenerProgram()) {}
  explicit SpawnOpener(std::string program, std::chrono::milliseconds wait = kDefaultWait)
      : program_(std::move(program)), wait_(wait) {}
  std::optional<std::string> open(const std::string& url) override;

 private:
  std::string program_;
  std::chrono::milliseconds wait_ = kDefaultWait;
};

/** The command's body: the refusal text, the opener's error, or nothing on success. */
std::optional<std::string> openExternal(const std::string& url, ExternalOpener& opener);

}  // namespace zorvant::shell
