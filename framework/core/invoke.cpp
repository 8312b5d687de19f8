/*
 * Funnels resolve, reject and the destructor into settle, where one atomic flag lets a single
 * caller through to the callback.
 */
#include "framework/core/invoke.h"

namespace zorvant::framework {

Responder::Responder(std::string command, Settle settle) : command_(std::move(command)), settle_(std::move(settle)) {}

Responder::~Responder() {
  if (!done_.load()) settle(false, nlohmann::json("command " + command_ + " ended without a reply").dump());
}

bool Responder::resolve(const ReplyJson& value) {
  return settle(true, value.dump(-1, ' ', false, ReplyJson::error_handler_t::replace));
}

bool Responder::reject(std::string_view message) {
  // Invalid UTF-8 in a message must not make the rejection itself throw.
  return settle(false,
                nlohmann::json(std::string(message)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Responder::settle(bool ok, std::string json) {
  bool expected = false;
  // The flag flips before the callback runs, so a second settle made from inside it already
  // returns false.
  if (!done_.compare_exchange_strong(expected, true)) return false;
  if (settle_) settle_(ok, std::move(json));
  // Only the winner gets here; clearing the callback releases what it captured.
  settle_ = nullptr;
  return true;
}

}  // namespace zorvant::framework
