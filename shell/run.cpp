/*
 * Puts the application together and carries it from start to exit code. run assembles the builder,
 * has the context built on a thread of its own, and gives both to the event loop. Plugins, setup
 * and window events share one ShellState, while the page commands work through a separate bundle
 * of services. Once the loop ends, background tasks finish first, then a requested restart
 * happens, and only then is an error reported.
 */
#include "shell/run.h"

#include <QThreadPool>

#include "assets/asset_table.h"
#include "capture/capture_commands.h"
#include "capture/private_directory.h"
#include "capture/screen_share.h"
#include "capture/x11/x11_platform.h"
#include "context/app_config.h"
#include "context/app_context.h"
#include "framework/core/brotli_stream.h"
#include "framework/core/context_thread.h"
#include "framework/core/fatal.h"
#include "shell/app_invoke_handler.h"
#include "shell/plugins/plugins.h"
#include "shell/setup.h"

namespace zorvant::shell {

namespace {

// The async runtime of the commands that run as tasks; replies go back through the bridge,
// which posts them to the main thread.
QThreadPool& taskPool() {
  // Created at first use and shared by the whole process; run waits for it to empty before going
  // on.
  static QThreadPool pool;
  return pool;
}

// The invoke handler holds the result by shared pointer, so the services live as long as the
// handler does. The state passed in is the same object the builder manages, not a second one.
std::shared_ptr<ShellServices> makeServices(const std::shared_ptr<capture::ScreenShareState>& state,
                                            std::shared_ptr<capture::ScreenShareCommands> screenShare) {
  auto services = std::make_shared<ShellServices>();
  services->opener = std::make_shared<SpawnOpener>();
  services->processes = std::make_shared<processes::ProcFsSource>();
  services->screenShare = std::move(screenShare);
  services->state = state;
  services->runTask = [](std::function<void()> task) { taskPool().start(std::move(task)); };
  return services;
}

}  // namespace

// Only describes the application: the callbacks registered here need a running one and get it as
// an argument. They capture their shared pointers by value, so the state outlives this function's
// local variables.
framework::ApplicationBuilder assembleApplication() {
  framework::ApplicationBuilder builder;
  auto shell = std::make_shared<ShellState>();
  // The single-instance plugin comes last: its callback uses the deep-link plugin's state.
  builder.plugin(updaterPlugin(shell))
      .plugin(processPlugin(shell))
      .plugin(shellPlugin(shell))
      .plugin(notificationPlugin(shell))
      .plugin(deepLinkPlugin(shell))
      .plugin(singleInstancePlugin(shell, [shell](framework::Application&, const std::vector<std::string>& args,
                                                  const std::string&) { onSecondInstance(*shell, args); }));
  auto state = std::make_shared<capture::ScreenShareState>(
      capture::ScreenShareOptions{.logDirectory = context::logDirectory().toStdString(),
                                  .frameDirectory = capture::defaultPrivateDirectory(context::kIdentifier)});
  // A state type can be managed once; registering a second ScreenShareState ends the process.
  builder.manage(state);
  // The helper's failures reach the pages once the application exists.
  auto capture = std::make_shared<capture::CaptureCommands>(&capture::x11::openX11Platform);
  builder.setup([capture, shell](framework::Application& app) {
    capture->setEmitter([&app](const std::string& event, const nlohmann::json& payload) {
      // The payload goes through text to turn the capture code's JSON type into the one used for
      // replies.
      app.emitAll(event, framework::ReplyJson::parse(payload.dump()));
    });
    return setupApp(app, shell);
  });
  builder.onWindowEvent(
      [shell](framework::Window& window, framework::WindowEvent& event) { onMainWindowEvent(*shell, window, event); });
  // The same capture object serves the page commands and sends events through the emitter set
  // above.
  auto services = makeServices(state, capture);
  builder.invokeHandler(
      [services](framework::Application&, const framework::InvokeRequest& request,
                 const framework::ResponderPtr& responder) { return appInvokeHandler(request, responder, services); });
  return builder;
}

framework::AppContext buildContextOrExit(const std::function<framework::AppContext()>& build) {
  framework::AppContext context;
  // The context is written by the other thread and read here only after runOnThread has returned
  // its outcome, so it needs no lock.
  const auto outcome = framework::runOnThread("app-context", framework::kContextStackBytes, [&] { context = build(); });
  using Status = framework::ThreadOutcome::Status;
  if (outcome.status == Status::NotStarted) {
    framework::fatal("unable to create thread with 8MiB stack: " + outcome.message);
  }
  // Here the thread did start, but build threw; the message carries the exception's text.
  if (outcome.status == Status::Failed) {
    framework::fatal("the generated application context failed during its creation: " + outcome.message);
  }
  return context;
}

int run(int argc, char** argv) {
  framework::ApplicationBuilder builder = assembleApplication();
  framework::AppContext context = buildContextOrExit([] {
    return context::buildAppContext([](std::string_view key) { return assets::findAsset(key); },
                                    &framework::brotliDecompress);
  });
  const auto result = builder.run(std::move(context), argc, argv);
  // Tasks may still be running when the loop ends. Waiting lets them finish before a new instance
  // starts and before static objects are destroyed.
  taskPool().waitForDone();
  // Does nothing unless a page asked for a restart. It stands before the error check because fatal
  // ends the process.
  startPendingRestart();
  if (result.error) framework::fatal("error while running Zorvant client: " + *result.error);
  return result.exitCode;
}

}  // namespace zorvant::shell
