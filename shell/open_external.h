#pragma once
// open_external: http(s) addresses only, handed unchanged to the system's opener.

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
  /** Asks the system to open the address; returns its error text when it refuses. */
  virtual std::optional<std::string> open(const std::string& url) = 0;
};

/**
 * xdg-open, or the program named by ZORVANT_OPENER when that is set and not empty, so that
 * tests of the whole program can point it at a recorder instead of a browser.
 */
std::string defaultOpenerProgram();

/** Starts the desktop's opener (xdg-open) with the address as its one argument; never a shell. */
class SpawnOpener final : public ExternalOpener {
 public:
  SpawnOpener() : program_(defaultOpenerProgram()) {}
  explicit SpawnOpener(std::string program) : program_(std::move(program)) {}
  std::optional<std::string> open(const std::string& url) override;

 private:
  std::string program_;
};

/** The command's body: the refusal text, the opener's error, or nothing on success. */
std::optional<std::string> openExternal(const std::string& url, ExternalOpener& opener);

}  // namespace zorvant::shell
