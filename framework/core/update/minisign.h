#pragma once
// Minisign signatures checked with libsodium: the pre-hashed form ("ED", Ed25519 over the BLAKE2b-512
// of the file) and the legacy form ("Ed", Ed25519 over the file itself), each with its trusted comment
// signed as well. The signature's key id must be the public key's.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace zorvant::framework::update {

struct PublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

/**
 * Reads a minisign public key: the base64 of the whole public-key file (the build setting's form),
 * the file's text, or its key line alone. The error text says what is wrong.
 */
std::variant<PublicKey, std::string> parsePublicKey(std::string_view text);

/**
 * Verifies `data` against a signature file given as its text or as the base64 of it (the manifest's
 * form). Returns nothing when the signature holds, else the reason in Russian. On success the signed
 * trusted comment goes to `trustedComment`.
 */
std::optional<std::string> verifySignature(std::span<const std::uint8_t> data, std::string_view signature,
                                           const PublicKey& key, std::string* trustedComment = nullptr);

}  // namespace zorvant::framework::update
