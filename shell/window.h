#pragma once
// What happens to the window `main` after it is created: the delayed show, hiding instead of
// closing, bringing it forward, and the second start. Written against small interfaces so the
// rules are tested without a display.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/core/deep_link.h"

namespace zorvant::shell {

inline constexpr char kMainLabel[] = "main";
inline constexpr char kWhatsNewLabel[] = "whatsnew";
inline constexpr char kWindowClosingEvent[] = "zorvant://window-closing";
inline constexpr char kPresenceStatusEvent[] = "zorvant://presence-status";
inline constexpr char kDeepLinkEvent[] = "deep-link";
inline constexpr char kDeepLinkNewUrlEvent[] = "deep-link://new-url";
inline constexpr int kDelayedShowMs = 8000;

/** The program's two windows show nothing but their own page: anything else is replaced by it again. */
inline bool keepsOwnPage(std::string_view label) { return label == kMainLabel || label == kWhatsNewLabel; }

/** The operations on `main`; each does nothing when the window is gone, and errors are dropped. */
class MainWindowOps {
 public:
  virtual ~MainWindowOps() = default;
  virtual bool exists() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void setFocus() = 0;
  virtual bool isVisible() const = 0;
};

/** Emits an event to every page. */
using EmitFn = std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

class MainWindowController {
 public:
  MainWindowController(MainWindowOps& window, EmitFn emit, std::function<bool()> trayHostAvailable);

  /**
   * The user asked to close `main`, and the caller kept it open: tell the pages, then hide it, or
   * minimise it when no tray host exists, so that it can always be reached again.
   */
  void closeRequested();
  /** The fallback 8 s after setup: shows `main` unless it is visible or the user has closed it since. */
  void delayedShow();
  /** Show, restore, focus. */
  void focus();
  /** A status chosen in the tray. */
  void presence(const std::string& status);
  /** A second start reached this instance. */
  void secondStart(const std::vector<std::string>& args, framework::DeepLinkState* deepLinks);

 private:
  MainWindowOps& window_;
  EmitFn emit_;
  std::function<bool()> trayHostAvailable_;
  bool closedByUser_ = false;
};

}  // namespace zorvant::shell
