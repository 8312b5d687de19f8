#pragma once
// The fixed local application origin: the embedded pages are served at app://localhost, a secure
// scheme of its own (not the deep-link scheme). The one definition that the rest reads.

#include <string_view>

namespace zorvant::framework {

inline constexpr char kAppScheme[] = "app";
inline constexpr char kAppHost[] = "localhost";
inline constexpr char kAppOrigin[] = "app://localhost";

/** True for the serialized origin (scheme "://" host [":" port]) of a page served from the embedded assets. */
inline bool isAppOrigin(std::string_view origin) { return origin == kAppOrigin; }

}  // namespace zorvant::framework
