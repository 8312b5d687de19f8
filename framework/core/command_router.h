#pragma once
// Routing of bridge calls: framework and plugin commands go through the permission check, the
// program's own commands go to the program's handler, and only from the app origin (isAppOrigin).

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "framework/core/app_origin.h"
#include "framework/core/invoke.h"

namespace zorvant::framework {

/**
 * The program's command handler: called for every call that is not a framework or plugin
 * command, from an app-origin page; returns whether it knew the command. It settles the
 * responder itself (at once or later, from any thread).
 */
using ProgramHandler = std::function<bool(const InvokeRequest&, const ResponderPtr&)>;
/** A framework or plugin command body. */
using CommandBody = std::function<void(const InvokeRequest&, const ResponderPtr&)>;
/** Whether the permission sets allow a framework or plugin command for this window and origin. */
using PermissionCheck =
    std::function<bool(std::string_view command, std::string_view windowLabel, std::string_view origin)>;

class CommandRouter {
 public:
  void setProgramHandler(ProgramHandler handler) { program_ = std::move(handler); }
  /** Without a check every framework and plugin command is refused. */
  void setPermissionCheck(PermissionCheck check) { permission_ = std::move(check); }
  /** Registers a framework or plugin command under its exact name; a later registration replaces it. */
  void registerCommand(std::string name, CommandBody body);
  bool hasCommand(std::string_view name) const { return commands_.find(name) != commands_.end(); }

  /** Handles one call; the responder is settled exactly once, whatever the handlers do or throw. */
  void dispatch(const InvokeRequest& request, const ResponderPtr& responder) const;

 private:
  ProgramHandler program_;
  PermissionCheck permission_;
  std::map<std::string, CommandBody, std::less<>> commands_;
};

std::string notFoundText(std::string_view command);
std::string notAllowedText(std::string_view command);

}  // namespace zorvant::framework
