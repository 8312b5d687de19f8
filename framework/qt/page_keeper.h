#pragma once
// Keeps a window at its own page. Qt lets a page's own move to about:blank past the navigation
// check, a typed or DevTools load may show anything, and a renderer that ends leaves the view
// empty: in each case the window loads its own page again, whose document gets the bridge.
//
// The page learns why from the query item `restored` of the address it is loaded at: `crashed`
// (its renderer ended) or `replaced` (another document took its place).

namespace zorvant::framework {

class Window;

inline constexpr char kRestoredQueryItem[] = "restored";
inline constexpr char kRestoredCrashed[] = "crashed";
inline constexpr char kRestoredReplaced[] = "replaced";

/** From now on, whatever replaces the window's own page is replaced by that page again within a second. */
void keepAppPage(Window& window);

}  // namespace zorvant::framework
