#pragma once
// Taking a command's arguments from the page's argument object: each by its exact key, checked
// against the kind the command declares. The first failure throws an InvokeError with the text
// that rejects the call.

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/invoke.h"

namespace zorvant::framework {

class CommandArgs {
 public:
  explicit CommandArgs(const InvokeRequest& request) : request_(request) {}

  /** Any JSON string, as it stands. */
  std::string text(std::string_view key) const;
  /** A JSON integer from 0 to 4294967295; fractions and exponents fail even when whole. */
  std::uint32_t u32(std::string_view key) const;
  /** JSON true or false only. */
  bool flag(std::string_view key) const;

 private:
  const nlohmann::json& value(std::string_view key) const;
  [[noreturn]] void mismatch(std::string_view key, const std::string& description) const;

  const InvokeRequest& request_;
};

/** The reader's description of a value, as used in mismatch texts ("integer `-1`", "null", ...). */
std::string describeJsonValue(const nlohmann::json& value);

}  // namespace zorvant::framework
