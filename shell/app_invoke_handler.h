#pragma once
// The program's eight commands: exact name matching, argument taking in the declared order, and
// the bodies behind small interfaces. Plain C++, so the whole table is tested without Qt.

#include <functional>
#include <memory>

#include "capture/screen_share_commands.h"
#include "framework/core/invoke.h"
#include "processes/running_processes.h"
#include "shell/open_external.h"

namespace zorvant::shell {

/** Runs a task on the async runtime (a thread pool); the task settles its own responder. */
using TaskRunner = std::function<void(std::function<void()>)>;

/** What the commands run on; the framework supplies the state, never the page. */
struct ShellServices {
  std::shared_ptr<ExternalOpener> opener;
  std::shared_ptr<processes::ProcessSource> processes;
  std::shared_ptr<capture::ScreenShareCommands> screenShare;
  /** The managed state, the one the application registered. */
  std::shared_ptr<capture::ScreenShareState> state;
  TaskRunner runTask;
};

/** Handles one call from an app-origin page; returns false when the name is none of the eight. */
bool appInvokeHandler(const framework::InvokeRequest& request, const framework::ResponderPtr& responder,
                      const std::shared_ptr<ShellServices>& services);

framework::ReplyJson toJson(const std::vector<processes::RunningProcess>& list);

}  // namespace zorvant::shell
