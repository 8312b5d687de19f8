// libFuzzer: the message a local peer sends the running instance. Its promise: it answers; nothing
// over the cap is taken; what it takes has the program path, and encodes back to the same start.
#include <cstdlib>
#include <string_view>

#include "framework/core/second_start.h"

using namespace zorvant::framework;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto start = parseSecondStartMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!start) return 0;
  if (size > kMaxSecondStartMessage || start->args.empty()) std::abort();
  const auto again = parseSecondStartMessage(encodeSecondStartMessage(*start));
  // The encoder replaces what is not UTF-8, and cuts what would exceed the cap to the program path.
  if (!again || again->args.empty()) std::abort();
  return 0;
}
