/*
 * Keeps a map from event name to the set of subscribed pages. A name stays in the map only while
 * it has a page: listen adds name and page together, and both removal paths erase a set that
 * becomes empty.
 */
#include "framework/core/event_registry.h"

namespace zorvant::framework {

bool isValidEventName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool EventRegistry::listen(PageId page, std::string_view event) {
  if (!isValidEventName(event)) return false;
  auto it = byEvent_.find(event);
  if (it == byEvent_.end()) it = byEvent_.emplace(std::string(event), std::set<PageId>{}).first;
  // The set absorbs a repeated listen, so one unlisten ends the subscription however often the
  // page asked.
  it->second.insert(page);
  return true;
}

void EventRegistry::unlisten(PageId page, std::string_view event) {
  const auto it = byEvent_.find(event);
  if (it == byEvent_.end()) return;
  it->second.erase(page);
  if (it->second.empty()) byEvent_.erase(it);
}

void EventRegistry::forgetPage(PageId page) {
  for (auto it = byEvent_.begin(); it != byEvent_.end();) {
    it->second.erase(page);
    // erase returns the following entry, because the erased iterator can no longer be advanced.
    it = it->second.empty() ? byEvent_.erase(it) : std::next(it);
  }
}

std::vector<PageId> EventRegistry::listeners(std::string_view event) const {
  const auto it = byEvent_.find(event);
  if (it == byEvent_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

}  // namespace zorvant::framework
