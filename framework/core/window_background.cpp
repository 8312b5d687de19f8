/*
 * Converts window start colours between text and bytes, and looks them up in or adds them to a
 * JSON text keyed by window label. The lookup and the update both parse the text they are given
 * through rememberedObject, which turns unusable input into an empty object. No state is kept
 * between calls, and reading or writing the file is left to the caller.
 */
#include "framework/core/window_background.h"

#include <nlohmann/json.hpp>

namespace zorvant::framework {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The remembered object, or an empty one when the text is no JSON object.
nlohmann::json rememberedObject(std::string_view text) {
  // Checked before parsing, so a longer text costs no parse; exactly 4096 bytes still pass.
  if (text.size() > kMaxRememberedBackgrounds) return nlohmann::json::object();
  // With exceptions off, broken text gives a discarded value, which is_object() answers with
  // false.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

std::optional<Rgb> parseHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hexDigit(text[1 + 2 * i]);
    const int low = hexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits make one byte: "f3" gives 15 * 16 + 3 = 243.
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

std::string formatHexColor(Rgb colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (const std::uint8_t channel : {colour.r, colour.g, colour.b}) {
    out += kDigits[channel >> 4];
    out += kDigits[channel & 0xf];
  }
  return out;
}

std::optional<Rgb> startBackground(std::string_view remembered, std::string_view label,
                                   const std::optional<std::string>& configured) {
  const nlohmann::json object = rememberedObject(remembered);
  const auto it = object.find(std::string(label));
  if (it != object.end() && it->is_string()) {
    // An unreadable entry falls through to the configured colour.
    if (const auto colour = parseHexColor(it->get_ref<const std::string&>())) return colour;
  }
  if (configured) return parseHexColor(*configured);
  return std::nullopt;
}

std::string rememberBackground(std::string_view remembered, std::string_view label, Rgb colour) {
  nlohmann::json object = rememberedObject(remembered);
  // Replaces an earlier entry for the label and leaves the other labels as they were.
  object[std::string(label)] = formatHexColor(colour);
  return object.dump();
}

}  // namespace zorvant::framework
