#pragma once
// What a page's bridge needs of the program around it, and no more: where its calls go, the start
// of each new document, and its own coming and going. The application implements it, so the
// dependency runs from the application to the bridge and never back.

#include <string>

#include "framework/core/event_registry.h"
#include "framework/core/invoke.h"

namespace zorvant::framework {

class BridgeHost {
 public:
  /** Where the bridge hands what the host sends to its page. */
  class Page {
   public:
    /** One event for the page; dropped unless it shows a document at the app origin. */
    virtual void sendEvent(const std::string& name, const std::string& payloadJson) = 0;

   protected:
    ~Page() = default;
  };

  /** One call of the page, with its window label, origin and page filled in by the bridge. */
  virtual void dispatch(const InvokeRequest& request, const ResponderPtr& responder) = 0;
  /** A new document started in the page: what an earlier one listened to ends here. */
  virtual void documentStarted(PageId page) = 0;
  virtual void pageAdded(PageId id, Page& page) = 0;
  virtual void pageRemoved(PageId id) = 0;

 protected:
  ~BridgeHost() = default;
};

}  // namespace zorvant::framework
