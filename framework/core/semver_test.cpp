/*
 * Checks that the version parser reads a plain triple and throws on each malformed text.
 */
#include "framework/core/semver.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvant::framework {
namespace {

TEST(SemVerParse, AcceptsOnlyThreePlainNumbers) {
  EXPECT_EQ(parseSemVer("0.2.56"), (SemVer{0, 2, 56}));
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1..3", "a.b.c", "1.2.3-", "-1.2.3"}) {
    // Names the input when the shared assertion fails.
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseSemVer(bad), std::invalid_argument);
  }
}

}  // namespace
}  // namespace zorvant::framework
