// libFuzzer: a minisign signature as the manifest carries it, over a fixed package and key. Its
// promise: it answers; nothing but the one real signature verifies, so whatever verifies carries that
// signature's trusted comment. The public key of the seed's signature is the fuzz target's own.
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "framework/core/update/minisign.h"

using namespace zorvant::framework::update;

namespace {

constexpr std::string_view kPackage = "zorvant fuzz package\n";
constexpr std::string_view kComment = "zorvant 0.2.57 linux-x86_64";
constexpr std::string_view kPublicKey = "RWQ2Y9qfrZEX3jEx2j4s9jm8YzUefmdmVIYyNAKEdk3XilwzbIzScg3v";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const PublicKey key = std::get<PublicKey>(parsePublicKey(kPublicKey));
  (void)parsePublicKey(input);
  std::string comment;
  const std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(kPackage.data()), kPackage.size());
  if (!verifySignature(package, input, key, &comment) && comment != kComment) std::abort();
  return 0;
}
