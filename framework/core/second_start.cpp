/*
 * Converts a second start's arguments and folder to JSON and back. The parser returns a complete
 * SecondStart or nothing, and the encoder shortens what would exceed the parser's size limit.
 */
#include "framework/core/second_start.h"

#include <nlohmann/json.hpp>

namespace zorvant::framework {

std::optional<SecondStart> parseSecondStartMessage(std::string_view bytes) {
  if (bytes.size() > kMaxSecondStartMessage) return std::nullopt;
  // The false argument turns a syntax error into a discarded value instead of an exception.
  const auto json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto args = json.find("args");
  const auto cwd = json.find("cwd");
  if (args == json.end() || !args->is_array() || args->empty()) return std::nullopt;
  if (cwd == json.end() || !cwd->is_string()) return std::nullopt;
  SecondStart start;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    start.args.push_back(arg.get<std::string>());
  }
  start.cwd = cwd->get<std::string>();
  return start;
}

std::string encodeSecondStartMessage(const SecondStart& start) {
  const auto encode = [](const std::vector<std::string>& args, const std::string& cwd) {
    // Invalid UTF-8 from the command line is replaced rather than thrown on.
    return nlohmann::json{{"args", args}, {"cwd", cwd}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string message = encode(start.args, start.cwd);
  // Measured after encoding, since JSON escaping can lengthen the text.
  if (message.size() <= kMaxSecondStartMessage) return message;
  std::vector<std::string> pathOnly;
  // Even if each of the 4096 bytes became a six-character escape, 24576 bytes would stay below the
  // 65536 limit.
  if (!start.args.empty()) pathOnly.push_back(start.args.front().substr(0, 4096));
  return encode(pathOnly, {});
}

}  // namespace zorvant::framework
