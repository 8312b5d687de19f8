#pragma once
// The compiled-in configuration of the program: identity, the main window and the per-user folders.

#include <QString>

#ifndef ZORVANT_IDENTIFIER
#error "ZORVANT_IDENTIFIER comes from CMakeLists.txt"
#endif

namespace zorvant::context {

inline constexpr char kProductName[] = "Зорвант";
inline constexpr char kIdentifier[] = ZORVANT_IDENTIFIER;  // from the build (CMakeLists.txt)
inline constexpr char kWindowTitle[] = "Зорвант · бета";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 1180;
inline constexpr int kWindowMinHeight = 600;

/** $XDG_DATA_HOME/<identifier> (default ~/.local/share/<identifier>): profile and local storage. */
QString dataDirectory();
/** The log folder inside the data folder. */
QString logDirectory();

}  // namespace zorvant::context
