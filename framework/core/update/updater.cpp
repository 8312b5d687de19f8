/*
 * Gates an update in two steps: first whether a manifest offers something newer than the running
 * version, then whether a downloaded package may be installed. Both entry points parse the running
 * version first and hand failures back as text instead of throwing. In the second step each check
 * returns early, so the install call is reached only once version, key, signature and signed
 * comment have all passed.
 */
#include "framework/core/update/updater.h"

#include "framework/core/update/minisign.h"

namespace zorvant::framework::update {
namespace {

std::variant<Version, std::string> runningVersion(std::string_view text) {
  const auto v = parseVersion(text);
  if (!v) return "неверная версия программы: " + std::string(text);
  return *v;
}

}  // namespace

std::variant<std::optional<Manifest>, std::string> checkManifest(std::string_view json,
                                                                 std::string_view currentVersion) {
  auto current = runningVersion(currentVersion);
  if (auto* error = std::get_if<std::string>(&current)) return *error;
  auto parsed = parseManifest(json);
  if (auto* error = std::get_if<std::string>(&parsed)) return *error;
  auto& manifest = std::get<Manifest>(parsed);
  // Equal counts as not newer. The empty optional is a successful answer, "nothing to offer", and
  // differs from the string alternative, which carries an error.
  if (compareVersions(manifest.parsedVersion, std::get<Version>(current)) <= 0) return std::optional<Manifest>();
  return std::optional<Manifest>(std::move(manifest));
}

std::string signedPackageComment(std::string_view version, std::string_view platform) {
  return "zorvant " + std::string(version) + " " + std::string(platform);
}

std::optional<std::string> verifyAndInstall(std::span<const std::uint8_t> package, std::string_view signature,
                                            std::string_view publicKey, std::string_view packageVersion,
                                            std::string_view currentVersion, const InstallTarget& target,
                                            const CancelFlag* cancel) {
  auto current = runningVersion(currentVersion);
  if (auto* error = std::get_if<std::string>(&current)) return *error;
  const auto next = parseVersion(packageVersion);
  if (!next) return "неверная версия обновления: " + std::string(packageVersion);
  // Runs before any key or signature work, so a correctly signed old package is still refused:
  // 0.2.9 against 0.2.56 stops here because 9 < 56.
  if (compareVersions(*next, std::get<Version>(current)) <= 0)
    return "версия " + std::string(packageVersion) + " не новее установленной " + std::string(currentVersion);
  const auto key = parsePublicKey(publicKey);
  if (auto* error = std::get_if<std::string>(&key)) return *error;
  // Filled by verifySignature; compare it only after that call has returned no error.
  std::string comment;
  if (auto error = verifySignature(package, signature, std::get<PublicKey>(key), &comment)) return error;
  // The signature covers the bytes; only its trusted comment ties them to the version the manifest names.
  if (comment != signedPackageComment(packageVersion))
    return "подпись пакета выдана не для версии " + std::string(packageVersion) + " (" + std::string(kPlatform) + ")";
  return installPackage(package, target, cancel);
}

}  // namespace zorvant::framework::update
