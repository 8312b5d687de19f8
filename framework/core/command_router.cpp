/*
 * Sends each call to a registered body or to the program's handler, and turns refusals and
 * exceptions into rejections. The name decides the path: registered names and the "plugin:" prefix
 * need the permission check, the rest need an app origin.
 */
#include "framework/core/command_router.h"

#include <exception>

namespace zorvant::framework {

std::string notFoundText(std::string_view command) { return "command " + std::string(command) + " not found"; }

std::string notAllowedText(std::string_view command) { return "command " + std::string(command) + " not allowed"; }

void CommandRouter::registerCommand(std::string name, CommandBody body) {
  commands_[std::move(name)] = std::move(body);
}

void CommandRouter::dispatch(const InvokeRequest& request, const ResponderPtr& responder) const {
  try {
    const auto it = commands_.find(request.command);
    const bool frameworkCommand = it != commands_.end() || request.command.starts_with("plugin:");
    if (frameworkCommand) {
      // Permission comes before existence, so a caller without it gets "not allowed" for unknown
      // plugin commands too.
      if (!permission_ || !permission_(request.command, request.windowLabel, request.origin)) {
        responder->reject(notAllowedText(request.command));
      } else if (it == commands_.end()) {
        responder->reject(notFoundText(request.command));
      } else {
        it->second(request, responder);
      }
      return;
    }
    if (!isAppOrigin(request.origin)) {
      responder->reject(notAllowedText(request.command));
      return;
    }
    // A false return means the handler did not know the command.
    if (!program_ || !program_(request, responder)) responder->reject(notFoundText(request.command));
  } catch (const std::exception& error) {
    // A handler may have settled the responder before it threw; this rejection then has no effect.
    responder->reject(error.what());
  } catch (...) {
    responder->reject("command " + request.command + " failed");
  }
}

}  // namespace zorvant::framework
