// libFuzzer: a second start's command line (arguments split at NUL bytes) through the deep-link rules.
// Their promise: they answer; a link taken from a lone argument is of the configured scheme, the
// "deep-link" argument is one of the arguments with the exact prefix, and what a restart passes on is
// the arguments in their order, less links.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/deep_link.h"

using namespace zorvant::framework;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{""};
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  const std::vector<std::string> schemes{"zorvant"};
  if (const auto link = deepLinkFromCommandLine(args, schemes)) {
    if (args.size() != 2 || !link->starts_with("zorvant:")) std::abort();
  }
  if (const auto first = firstDeepLinkArgument(args)) {
    const auto it = std::find(args.begin(), args.end(), *first);
    if (it == args.end() || !first->starts_with(kDeepLinkPrefix)) std::abort();
    if (std::any_of(args.begin(), it, [](const std::string& a) { return a.starts_with(kDeepLinkPrefix); }))
      std::abort();
  }
  const auto kept = withoutDeepLinks(args, schemes);
  auto at = args.begin();
  for (const auto& arg : kept) {
    at = std::find(at, args.end(), arg);
    if (at == args.end()) std::abort();
    ++at;
  }
  DeepLinkState state(schemes);
  (void)state.handleCommandLine(args);
  return 0;
}
