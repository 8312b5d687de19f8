#pragma once
// Which document a window may show: its own page of the embedded assets. Plain C++, so the rule is
// tested without a web view.

#include <string_view>

namespace zorvant::framework {

/**
 * Whether `shown`, the address of a window's main-frame document, is the window's own page `own`:
 * at the app origin (no port, no user) with the same page path, where an empty path or "/" is
 * index.html. Query and fragment belong to the page: they may differ.
 */
bool isOwnAppPage(std::string_view own, std::string_view shown);

}  // namespace zorvant::framework
