#pragma once
// The deep-link plugin's rules for a command line, and its current link. Plain C++.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvant::framework {

/** The prefix that a second start's argument needs to become the page's "deep-link" event. */
inline constexpr std::string_view kDeepLinkPrefix = "zorvant://";

/**
 * The plugin's rule: exactly one argument after the program path, a URL whose scheme (case ignored)
 * is one of `schemes`. Returns the URL in its text form, the scheme lower-cased.
 */
std::optional<std::string> deepLinkFromCommandLine(const std::vector<std::string>& args,
                                                   const std::vector<std::string>& schemes);

/**
 * The arguments without those that name a link of one of `schemes` (the text before the first
 * colon, case ignored): what a restart passes on, so that the launch's link is not acted on again.
 */
std::vector<std::string> withoutDeepLinks(const std::vector<std::string>& args,
                                          const std::vector<std::string>& schemes);

/** The first argument, the program path included, whose first ten bytes are exactly "zorvant://". */
std::optional<std::string> firstDeepLinkArgument(const std::vector<std::string>& args);

/** The current deep link: set at start and replaced by each second start that passes the rule; never cleared. */
class DeepLinkState {
 public:
  explicit DeepLinkState(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}
  /** Applies the rule; returns the new link when it replaced the current one. */
  std::optional<std::string> handleCommandLine(const std::vector<std::string>& args);
  std::optional<std::string> current() const;
  const std::vector<std::string>& schemes() const { return schemes_; }

 private:
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::optional<std::string> current_;
};

}  // namespace zorvant::framework
