/*
 * Checks version ordering with a table of pairs, each compared in both directions, and checks that
 * malformed texts are refused.
 */
#include "framework/core/update/version.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zorvant::framework::update {
namespace {

struct OrderCase {
  const char* a;
  const char* b;
  int order;  // sign of a <=> b
};

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

// Reduces the ordering to -1, 0 or 1, so that the expected value of the swapped comparison is
// simply the negated one.
int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

TEST_P(VersionOrder, ComparesPartByPartAsNumbers) {
  const auto& c = GetParam();
  const auto a = parseVersion(c.a);
  const auto b = parseVersion(c.b);
  // Stops the case before the dereferences below, which need both values present.
  ASSERT_TRUE(a && b) << c.a << " / " << c.b;
  EXPECT_EQ(sign(compareVersions(*a, *b)), c.order) << c.a << " vs " << c.b;
  EXPECT_EQ(sign(compareVersions(*b, *a)), -c.order) << c.b << " vs " << c.a;
}

// "0.2.9" against "0.2.10" would come out reversed as plain text. The last pair differs by one at
// the top of the 64-bit range, where a detour through floating point would lose the difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOrder,
    ::testing::Values(OrderCase{"0.2.9", "0.2.10", -1}, OrderCase{"0.2.10", "0.2.10", 0},
                      OrderCase{"0.2.56", "0.2.57", -1}, OrderCase{"0.3.0", "0.2.99", 1},
                      OrderCase{"1.0.0", "0.99.99", 1}, OrderCase{"1.0", "1.0.0", 0}, OrderCase{"1.2.0.1", "1.2", 1},
                      OrderCase{"0.2.010", "0.2.9", 1}, OrderCase{"1.0.0-rc.1", "1.0.0", -1},
                      OrderCase{"1.0.0-alpha", "1.0.0-alpha.1", -1}, OrderCase{"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
                      OrderCase{"1.0.0-1", "1.0.0-beta", -1}, OrderCase{"1.0.0-beta", "1.0.0-rc", -1},
                      OrderCase{"1.0.0+build.7", "1.0.0", 0},
                      OrderCase{"18446744073709551615.0", "18446744073709551614.9", 1}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "0.2.9" becomes
      // "0_2_9".
      std::string name = std::string(info.param.a) + "_vs_" + info.param.b;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// 18446744073709551616 is one above the largest 64-bit value, so it is refused, not wrapped to 0.
TEST(VersionParse, RefusesWhatIsNotAVersion) {
  for (const char* text : {"", "1..2", "v1.2.3", "1.2.", ".1", "-1.2", "1.2.3-", "1.2.3+", "1.2 ", " 1.2", "1,2",
                           "1.2.3-be_ta", "18446744073709551616", "latest"})
    EXPECT_FALSE(parseVersion(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace zorvant::framework::update
