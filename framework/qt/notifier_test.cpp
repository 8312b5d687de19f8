/*
 * Feeds a table of bodies through the escaper and checks that ampersands and angle brackets become
 * entities in a single pass while quotes stay as they are.
 */
#include "framework/qt/notifier.h"

#include <gtest/gtest.h>

namespace zorvant::framework {
namespace {

struct EscapeCase {
  const char* in;
  const char* out;
};

class NotificationEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(NotificationEscaping, BodyCannotCarryMarkup) {
  // The left side is a std::string, so this compares text with the C string, not pointers.
  EXPECT_EQ(escapeNotificationMarkup(GetParam().in), GetParam().out);
}

// Empty and multibyte input must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationEscaping,
    ::testing::Values(EscapeCase{"", ""}, EscapeCase{"привет, мир", "привет, мир"},
                      EscapeCase{"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"}, EscapeCase{"a & b", "a &amp; b"},
                      // Already-escaped text stays visible as typed.
                      EscapeCase{"&amp;", "&amp;amp;"},
                      EscapeCase{"<a href=\"http://x\">x</a>", "&lt;a href=\"http://x\"&gt;x&lt;/a&gt;"},
                      EscapeCase{"<img src=x>'", "&lt;img src=x&gt;'"}));

}  // namespace
}  // namespace zorvant::framework
