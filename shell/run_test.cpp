/*
 * Checks the start-up path without opening a window or running the event loop. Two tests build a
 * context through buildContextOrExit, one failing and one succeeding; the other two look at what
 * assembleApplication has registered. The fatal cases run as death tests, since they end the
 * process they run in.
 */
#include "shell/run.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "capture/screen_share.h"
#include "framework/core/context_thread.h"

namespace zorvant::shell {
namespace {

// The pattern is anchored at both ends, so this one line must be all that reaches stderr.
TEST(StartUp, AContextThatCannotBeBuiltEndsTheProcessWith101) {
  EXPECT_EXIT(buildContextOrExit([]() -> framework::AppContext { throw std::runtime_error("bad config"); }),
              ::testing::ExitedWithCode(101),
              "^the generated application context failed during its creation: bad config\n$");
}

TEST(StartUp, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  pthread_t caller = pthread_self();
  std::size_t stack = 0;
  bool otherThread = false;
  const framework::AppContext context = buildContextOrExit([&] {
    pthread_attr_t attr;
    // Asks for the attributes of the running thread itself, so the size is the one really in
    // force, not merely the one requested.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    otherThread = !pthread_equal(caller, pthread_self());
    framework::AppContext c;
    // A marker that shows the returned context is the one made on the other thread.
    c.config.identifier = "built";
    return c;
  });
  EXPECT_TRUE(otherThread);
  EXPECT_GE(stack, framework::kContextStackBytes);
  EXPECT_EQ(context.config.identifier, "built");
}

// The order matters: single-instance has to follow deep-link, whose state its callback uses.
TEST(StartUp, AssemblyRegistersPluginsInOrderAndTheScreenShareStateOnce) {
  const framework::ApplicationBuilder builder = assembleApplication();
  std::vector<std::string> names;
  for (const auto& plugin : builder.plugins()) names.push_back(plugin.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"updater", "process", "shell", "notification", "deep-link", "single-instance"}));
  EXPECT_TRUE(builder.manages(typeid(capture::ScreenShareState)));
}

// The assembly already manages one ScreenShareState, so the added one is the second of its type.
TEST(StartUp, ASecondRegistrationOfAStateTypeIsFatal) {
  EXPECT_EXIT(
      {
        framework::ApplicationBuilder builder = assembleApplication();
        builder.manage(std::make_shared<capture::ScreenShareState>());
      },
      ::testing::ExitedWithCode(101), "is already being managed");
}

}  // namespace
}  // namespace zorvant::shell
