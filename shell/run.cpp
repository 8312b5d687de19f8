#include "shell/run.h"

#include <QThreadPool>

#include "assets/asset_table.h"
#include "capture/capture_commands.h"
#include "capture/screen_share.h"
#include "capture/x11/x11_platform.h"
#include "context/app_config.h"
#include "context/app_context.h"
#include "framework/core/brotli_stream.h"
#include "framework/core/context_thread.h"
#include "framework/core/fatal.h"
#include "framework/core/private_directory.h"
#include "shell/app_invoke_handler.h"
#include "shell/plugins/plugins.h"
#include "shell/setup.h"

namespace zorvant::shell {

namespace {

// The async runtime of the commands that run as tasks; replies go back through the bridge,
// which posts them to the main thread.
QThreadPool& taskPool() {
  static QThreadPool pool;
  return pool;
}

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

framework::ApplicationBuilder assembleApplication(SecondStartFilter filter) {
  framework::ApplicationBuilder builder;
  auto shell = std::make_shared<ShellState>();
  // The single-instance plugin comes last: its callback uses the deep-link plugin's state.
  builder.plugin(updaterPlugin(shell))
      .plugin(processPlugin(shell))
      .plugin(shellPlugin(shell))
      .plugin(notificationPlugin(shell))
      .plugin(deepLinkPlugin(shell))
      .plugin(singleInstancePlugin(
          shell, [shell, filter](framework::Application&, const std::vector<std::string>& args, const std::string&) {
            if (!filter || !filter(*shell, args)) onSecondInstance(*shell, args);
          }));
  auto state = std::make_shared<capture::ScreenShareState>(
      capture::ScreenShareOptions{.logDirectory = context::logDirectory().toStdString(),
                                  .frameDirectory = framework::defaultPrivateDirectory(context::kIdentifier)});
  builder.manage(state);
  auto capture = std::make_shared<capture::CaptureCommands>(&capture::x11::openX11Platform);
  auto services = makeServices(state, capture);
  builder.setup([capture, shell, services](framework::Application& app) {
    // The helper's failures reach the pages once the application exists.
    capture->setEmitter([&app](const std::string& event, const nlohmann::json& payload) {
      app.emitAll(event, framework::ReplyJson::parse(payload.dump()));
    });
    // Links that a page opens in a new window: http(s) to the system browser by open_external's rule.
    app.setExternalLinkHandler([services](const std::string& url) {
      if (isAllowedExternalUrl(url)) services->runTask([services, url] { openExternal(url, *services->opener); });
    });
    return setupApp(app, shell);
  });
  builder.onWindowEvent(
      [shell](framework::Window& window, framework::WindowEvent& event) { onMainWindowEvent(*shell, window, event); });
  // Nothing that runs on may reach the application once it goes: tasks end first, the emitter is dropped.
  builder.onQuit([capture](framework::Application& app) {
    app.setExternalLinkHandler({});
    taskPool().waitForDone();
    capture->setEmitter({});
  });
  builder.invokeHandler(
      [services](framework::Application&, const framework::InvokeRequest& request,
                 const framework::ResponderPtr& responder) { return appInvokeHandler(request, responder, services); });
  return builder;
}

framework::AppContext buildContextOrExit(const std::function<framework::AppContext()>& build) {
  framework::AppContext context;
  const auto outcome = framework::runOnThread("app-context", framework::kContextStackBytes, [&] { context = build(); });
  using Status = framework::ThreadOutcome::Status;
  if (outcome.status == Status::NotStarted) {
    framework::fatal("unable to create thread with 8MiB stack: " + outcome.message);
  }
  if (outcome.status == Status::Failed) {
    framework::fatal("the generated application context failed during its creation: " + outcome.message);
  }
  return context;
}

int run(int argc, char** argv, SecondStartFilter filter) {
  framework::ApplicationBuilder builder = assembleApplication(std::move(filter));
  framework::AppContext context = buildContextOrExit([] {
    return context::buildAppContext([](std::string_view key) { return assets::findAsset(key); },
                                    &framework::brotliDecompress);
  });
  const auto result = builder.run(std::move(context), argc, argv);
  taskPool().waitForDone();
  startPendingRestart();
  if (result.error) framework::fatal("error while running Zorvant client: " + *result.error);
  return result.exitCode;
}

}  // namespace zorvant::shell
