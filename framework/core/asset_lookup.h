#pragma once
// Lookup of the embedded web assets by the path of a request on the application origin.
// Plain C++: no Qt types, so the rules are tested without a web view.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvant::framework {

/** Decodes percent-escapes; byte sequences that are not UTF-8 become U+FFFD. */
std::string percentDecode(std::string_view text);

/** Replaces every malformed UTF-8 sequence with U+FFFD (the WHATWG decoder's rule). */
std::string toValidUtf8(std::string_view bytes);

/** The path part of a request target: everything before the first '?' or '#'. */
std::string_view stripQueryAndFragment(std::string_view target);

/**
 * The table key for a request path (the part after the origin, query and fragment removed):
 * one trailing '/' dropped, percent-decoded, empty meaning index.html, '/' and '\' both
 * separating components, empty and "." components dropped, ".." kept as it is.
 */
std::string assetKeyForPath(std::string_view path);

/** The keys tried for a request path, in order; the last is always "/index.html". */
std::vector<std::string> candidateKeys(std::string_view path);

/** MIME type from the served bytes' signature, else from the requested path's ending. */
std::string contentTypeFor(std::string_view bytes, std::string_view requestedPath);

struct AssetResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string key;  // the key that was served, empty on failure
};

/** A compressed stream by key, or nothing. */
using AssetSource = std::function<std::optional<std::string_view>(std::string_view key)>;
/** Decompresses one stored stream in full; throws std::runtime_error when it is damaged. */
using AssetDecoder = std::function<std::string(std::string_view stored)>;

/** Serves one request target (path with optional query and fragment) from the asset set. */
AssetResponse serveAsset(std::string_view target, const AssetSource& source, const AssetDecoder& decode);

}  // namespace zorvant::framework
