/*
 * Decides which command-line arguments are deep links and keeps the latest accepted one. Three
 * rules differ in strictness: a lone argument must be a well-formed URL of a known scheme,
 * filtering for a restart looks only at the text before the colon, and the event argument needs
 * the exact prefix. DeepLinkState applies the first rule and guards its result with a mutex.
 */
#include "framework/core/deep_link.h"

#include <algorithm>
#include <cctype>

namespace zorvant::framework {

namespace {

bool isSchemeChar(unsigned char c, bool first) {
  if (std::isalpha(c)) return true;
  return !first && (std::isdigit(c) || c == '+' || c == '-' || c == '.');
}

// A URL for this rule: a valid scheme, a colon, and no blank or control character anywhere, which a
// URL parser would refuse or rewrite.
std::optional<std::string> normalisedUrl(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!isSchemeChar(static_cast<unsigned char>(text[i]), i == 0)) return std::nullopt;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string out(text);
  std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(colon), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<std::string> deepLinkFromCommandLine(const std::vector<std::string>& args,
                                                   const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  auto url = normalisedUrl(args[1]);
  if (!url) return std::nullopt;
  const std::string scheme = url->substr(0, url->find(':'));
  // `scheme` is in lower case by now, so the entries of `schemes` must be too.
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
  return url;
}

std::vector<std::string> withoutDeepLinks(const std::vector<std::string>& args,
                                          const std::vector<std::string>& schemes) {
  std::vector<std::string> kept;
  for (const auto& arg : args) {
    const auto colon = arg.find(':');
    // Without a colon the scheme is empty and the argument is kept, so a bare "zorvant" stays.
    // "zorvant:a b" is dropped, although the blank keeps it from being accepted as a link.
    std::string scheme = arg.substr(0, colon == std::string::npos ? 0 : colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool link = !scheme.empty() && std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
    if (!link) kept.push_back(arg);
  }
  return kept;
}

std::optional<std::string> firstDeepLinkArgument(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (std::string_view(arg).substr(0, kDeepLinkPrefix.size()) == kDeepLinkPrefix) return arg;
  return std::nullopt;
}

std::optional<std::string> DeepLinkState::handleCommandLine(const std::vector<std::string>& args) {
  // Parsed before locking, as `schemes_` is not changed after construction. A command line that
  // fails the rule leaves the current link as it was.
  auto url = deepLinkFromCommandLine(args, schemes_);
  if (!url) return std::nullopt;
  std::lock_guard lock(mutex_);
  current_ = *url;
  return url;
}

// Returns a copy made under the lock, so a later replacement cannot change what the caller holds.
std::optional<std::string> DeepLinkState::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace zorvant::framework
