/*
 * Takes typed values out of a call's arguments. Each getter looks its key up through value(),
 * tests the JSON kind and hands a wrong one to mismatch(), which throws. The message names the
 * key, the command and, by way of describeJsonValue(), what was found instead.
 */
#include "framework/core/command_args.h"

#include <limits>

namespace zorvant::framework {

std::string describeJsonValue(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
    case T::number_unsigned:
      return "integer `" + value.dump() + "`";
    case T::number_float:
      return "floating point `" + value.dump() + "`";
    case T::string:
      // Invalid UTF-8 is replaced, as the default handling would throw from dump() while an error
      // text is being built.
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    case T::binary:
      return "byte array";
    case T::discarded:
      break;
  }
  return "unknown value";
}

// The reference points into the request, so it is valid only as long as that is. A key present
// with null is returned like any other; the getters then report "invalid type: null".
const nlohmann::json& CommandArgs::value(std::string_view key) const {
  const std::string& command = request_.command;
  if (request_.binaryBody) {
    throw InvokeError("invalid args `" + std::string(key) + "` for command `" + command +
                      "`: expected a value for key `" + std::string(key) + "` but the call carried a binary body");
  }
  // A body that is not an object counts as an object without keys.
  if (request_.args.is_object()) {
    const auto it = request_.args.find(key);
    if (it != request_.args.end()) return *it;
  }
  throw InvokeError("command " + command + " missing required key " + std::string(key));
}

void CommandArgs::mismatch(std::string_view key, const std::string& description) const {
  throw InvokeError("invalid args `" + std::string(key) + "` for command `" + request_.command + "`: " + description);
}

std::string CommandArgs::text(std::string_view key) const {
  const nlohmann::json& v = value(key);
  if (!v.is_string()) mismatch(key, "invalid type: " + describeJsonValue(v) + ", expected a string");
  return v.get<std::string>();
}

// A number of the wrong size is an "invalid value", any other kind an "invalid type". So
// 4294967296 and -1 fail as values, while 1.0 is stored as a float and fails as a type.
std::uint32_t CommandArgs::u32(std::string_view key) const {
  const nlohmann::json& v = value(key);
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // Tested first because is_number_integer() is also true for unsigned values, and reading a huge
  // one as int64 would change it.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > kMax) mismatch(key, "invalid value: " + describeJsonValue(v) + ", expected u32");
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // The sign is tested before the cast, which would turn a negative number into a large positive
    // one.
    if (n < 0 || static_cast<std::uint64_t>(n) > kMax) {
      mismatch(key, "invalid value: " + describeJsonValue(v) + ", expected u32");
    }
    return static_cast<std::uint32_t>(n);
  }
  // No return follows: mismatch() is declared noreturn.
  mismatch(key, "invalid type: " + describeJsonValue(v) + ", expected u32");
}

bool CommandArgs::flag(std::string_view key) const {
  const nlohmann::json& v = value(key);
  if (!v.is_boolean()) mismatch(key, "invalid type: " + describeJsonValue(v) + ", expected a boolean");
  return v.get<bool>();
}

}  // namespace zorvant::framework
