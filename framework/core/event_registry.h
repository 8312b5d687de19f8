#pragma once
// Which page listens to which event. Emitting goes to every page; only pages that subscribed to
// the event's name receive it. Pages are named by an opaque id of the backend.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorvant::framework {

using PageId = std::uint64_t;

/** Event names: non-empty, letters, digits and - / : _ only. */
bool isValidEventName(std::string_view name);

class EventRegistry {
 public:
  /** Returns false (and records nothing) for an invalid name. */
  bool listen(PageId page, std::string_view event);
  void unlisten(PageId page, std::string_view event);
  /** Drops every subscription of a page: it navigated away or closed. */
  void forgetPage(PageId page);
  std::vector<PageId> listeners(std::string_view event) const;

 private:
  std::map<std::string, std::set<PageId>, std::less<>> byEvent_;
};

}  // namespace zorvant::framework
