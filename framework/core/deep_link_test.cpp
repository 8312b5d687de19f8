#include "framework/core/deep_link.h"

#include <gtest/gtest.h>

namespace zorvant::framework {
namespace {

using Args = std::vector<std::string>;

// A nullopt in either field means that rule must find no link in args.
struct LinkCase {
  Args args;
  std::optional<std::string> pluginLink;  // the current link and "deep-link://new-url"
  std::optional<std::string> eventArg;    // the "deep-link" payload
};

class DeepLinkRules : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DeepLinkRules, PluginAndEventRulesDiffer) {
  const auto& c = GetParam();
  EXPECT_EQ(deepLinkFromCommandLine(c.args, {"zorvant"}), c.pluginLink);
  EXPECT_EQ(firstDeepLinkArgument(c.args), c.eventArg);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeepLinkRules,
    ::testing::Values(LinkCase{{"zorvant", "zorvant://invite/abc"}, "zorvant://invite/abc", "zorvant://invite/abc"},
                      LinkCase{{"zorvant"}, std::nullopt, std::nullopt}, LinkCase{{}, std::nullopt, std::nullopt},
                      // Two arguments: the plugin takes none, the event the first match.
                      LinkCase{{"zorvant", "--flag", "zorvant://invite/x"}, std::nullopt, "zorvant://invite/x"},
                      LinkCase{{"zorvant", "zorvant://a", "zorvant://b"}, std::nullopt, "zorvant://a"},
                      // Capital scheme: a zorvant URL for the plugin, no byte match for the event.
                      LinkCase{{"zorvant", "ZORVANT://invite/abc"}, "zorvant://invite/abc", std::nullopt},
                      LinkCase{{"zorvant", "zorvant://"}, "zorvant://", "zorvant://"},
                      LinkCase{{"zorvant", "zorvant:/invite"}, "zorvant:/invite", std::nullopt},
                      LinkCase{{"zorvant", "zorvant:"}, "zorvant:", std::nullopt},
                      LinkCase{{"zorvant", "https://example.org"}, std::nullopt, std::nullopt},
                      LinkCase{{"zorvant", "zorvant://in vite"}, std::nullopt, "zorvant://in vite"},
                      LinkCase{{"zorvant", "not a url"}, std::nullopt, std::nullopt},
                      LinkCase{{"zorvant", "://x"}, std::nullopt, std::nullopt},
                      // The program path itself is looked at by the event rule only.
                      LinkCase{{"zorvant://odd-path"}, std::nullopt, "zorvant://odd-path"}));

TEST(DeepLinkState, KeepsTheLastLinkThatPassedTheRule) {
  DeepLinkState state({"zorvant"});
  EXPECT_FALSE(state.current());
  EXPECT_EQ(state.handleCommandLine({"z", "zorvant://invite/1"}), "zorvant://invite/1");
  // A foreign scheme and a bare program path both return nothing, and neither clears the link
  // stored before.
  EXPECT_FALSE(state.handleCommandLine({"z", "https://x"}));
  EXPECT_FALSE(state.handleCommandLine({"z"}));
  EXPECT_EQ(state.current(), "zorvant://invite/1");
  EXPECT_EQ(state.handleCommandLine({"z", "zorvant://invite/2"}), "zorvant://invite/2");
  EXPECT_EQ(state.current(), "zorvant://invite/2");
}

}  // namespace
}  // namespace zorvant::framework
