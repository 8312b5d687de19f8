#pragma once
// One bridge call and the responder that settles the page's promise. Plain C++: the Qt backend
// fills these from the web channel, the dispatcher and the tests use them as they are.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvant::framework {

/** Replies keep their fields in the order the records give them. */
using ReplyJson = nlohmann::ordered_json;

struct InvokeRequest {
  std::string command;
  nlohmann::json args = nlohmann::json::object();  // the page's argument object as parsed JSON
  bool binaryBody = false;                         // the page sent raw bytes instead of an object
  std::string windowLabel;                         // label of the calling window
  std::string origin;                              // origin of the calling page at the moment of the call
  std::uint64_t page = 0;                          // the backend's id of the calling page
};

/**
 * Settles one call exactly once, from any thread. The first resolve or reject wins; later ones
 * return false and send nothing. A responder dropped unsettled rejects, so no promise hangs.
 */
class Responder {
 public:
  /** Receives ok and the reply (or the error text) serialized as JSON. */
  using Settle = std::function<void(bool ok, std::string json)>;

  Responder(std::string command, Settle settle);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  bool resolve(const ReplyJson& value);
  bool reject(std::string_view message);
  bool settled() const { return done_.load(); }
  const std::string& command() const { return command_; }

 private:
  bool settle(bool ok, std::string json);

  std::string command_;
  Settle settle_;
  std::atomic<bool> done_{false};
};

using ResponderPtr = std::shared_ptr<Responder>;

/** An error whose text becomes the rejection of the call. */
class InvokeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zorvant::framework
