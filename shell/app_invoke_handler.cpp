/*
 * Compares the command name with eight literals and settles the responder with the body's JSON or
 * with an error text. Seven commands run and settle before the function returns;
 * start_native_screen_share is handed to runTask and settles from there. Another name returns
 * false with the responder untouched, so the caller can still answer it.
 */
#include "shell/app_invoke_handler.h"

#include <exception>

#include "framework/core/command_args.h"

namespace zorvant::shell {

using framework::CommandArgs;
using framework::InvokeError;
using framework::InvokeRequest;
using framework::ReplyJson;
using framework::ResponderPtr;

// The name is stored before start_time, an order the tests check. Starting from an explicit array
// makes an empty list come out as [] and not as null.
ReplyJson toJson(const std::vector<processes::RunningProcess>& list) {
  ReplyJson out = ReplyJson::array();
  for (const auto& process : list) {
    ReplyJson record = ReplyJson::object();
    record["name"] = process.name;
    record["start_time"] = process.startTime;
    out.push_back(std::move(record));
  }
  return out;
}

namespace {

// The order of these reads decides which argument an error names: {"url":"x"} fails at token,
// although six later keys are missing too.
capture::ScreenShareArgs takeStartArgs(const CommandArgs& args) {
  capture::ScreenShareArgs start;
  start.url = args.text("url");
  start.token = args.text("token");
  start.kind = args.text("kind");
  start.id = args.u32("id");
  start.height = args.u32("height");
  start.maxHeight = args.u32("maxHeight");
  start.fps = args.u32("fps");
  start.audio = args.flag("audio");
  return start;
}

// Runs a synchronous body; an argument error or a failing body rejects the call.
template <class Body>
void runNow(const ResponderPtr& responder, Body&& body) {
  try {
    // The body, with its argument reads, runs before resolve is entered, so an exception from it
    // leaves the responder free for the reject below.
    responder->resolve(body());
  } catch (const std::exception& error) {
    responder->reject(error.what());
  }
}

}  // namespace

bool appInvokeHandler(const InvokeRequest& request, const ResponderPtr& responder,
                      const std::shared_ptr<ShellServices>& services) {
  const std::string& name = request.command;
  const CommandArgs args(request);
  // This reference serves the synchronous branches only; the task captures the shared pointer,
  // because it may run after this call has returned.
  ShellServices& s = *services;

  if (name == "open_external") {
    try {
      const std::string url = args.text("url");
      // A returned text is the error to reject with; an empty optional means success, answered
      // with null.
      if (auto error = openExternal(url, *s.opener)) {
        responder->reject(*error);
      } else {
        responder->resolve(nullptr);
      }
    } catch (const std::exception& error) {
      responder->reject(error.what());
    }
  } else if (name == "list_capture_sources") {
    runNow(responder, [&] { return capture::toJson(s.screenShare->listCaptureSources()); });
  } else if (name == "list_running_processes") {
    runNow(responder, [&] { return toJson(processes::listRunningProcesses(*s.processes)); });
  } else if (name == "mark_capture_window") {
    runNow(responder, [&] { return ReplyJson(s.screenShare->markCaptureWindow(args.u32("id"))); });
  } else if (name == "unmark_capture_window") {
    runNow(responder, [&] { return ReplyJson(s.screenShare->unmarkCaptureWindow(args.u32("id"))); });
  } else if (name == "stop_native_screen_share") {
    runNow(responder, [&] {
      s.screenShare->stopNativeScreenShare(*s.state);
      return ReplyJson(nullptr);
    });
  } else if (name == "set_native_screen_height") {
    runNow(responder, [&] {
      // Read before the screen share is touched, so a bad height changes nothing.
      const std::uint32_t height = args.u32("height");
      s.screenShare->setNativeScreenHeight(*s.state, height);
      return ReplyJson(nullptr);
    });
  } else if (name == "start_native_screen_share") {
    // The task takes its own copy of the call: arguments are taken there, so an argument error
    // also arrives from the task, before anything of the body has run.
    s.runTask([request, responder, services] {
      // The caller may be gone by now, so an exception has to become a rejection inside the task.
      try {
        const capture::ScreenShareArgs start = takeStartArgs(CommandArgs(request));
        if (auto error = services->screenShare->startNativeScreenShare(*services->state, start)) {
          responder->reject(*error);
        } else {
          responder->resolve(nullptr);
        }
      } catch (const std::exception& error) {
        responder->reject(error.what());
      }
    });
  } else {
    return false;
  }
  return true;
}

}  // namespace zorvant::shell
