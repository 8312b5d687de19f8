#pragma once
// The records that pass between the shell's dispatcher and the capture code: a capture source as
// the page sees it, and the arguments of a native screen share. Plain types, no platform code.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvant::capture {

struct CaptureSource {
  std::uint32_t id = 0;
  std::string kind;  // "screen" or "window"
  std::string title;
  std::string appName;
  std::optional<std::string> thumbnail;  // a JPEG data URL
  bool isPrimary = false;
};

struct ScreenShareArgs {
  std::string url;
  std::string token;
  std::string kind;
  std::uint32_t id = 0;
  std::uint32_t height = 0;
  std::uint32_t maxHeight = 0;
  std::uint32_t fps = 0;
  bool audio = false;
};

/** The page's form: keys in the order id, kind, title, app_name, thumbnail, is_primary. */
inline nlohmann::ordered_json toJson(const CaptureSource& source) {
  nlohmann::ordered_json object;
  object["id"] = source.id;
  object["kind"] = source.kind;
  object["title"] = source.title;
  object["app_name"] = source.appName;
  object["thumbnail"] = source.thumbnail ? nlohmann::ordered_json(*source.thumbnail) : nlohmann::ordered_json(nullptr);
  object["is_primary"] = source.isPrimary;
  return object;
}

inline nlohmann::ordered_json toJson(const std::vector<CaptureSource>& sources) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& source : sources) list.push_back(toJson(source));
  return list;
}

}  // namespace zorvant::capture
