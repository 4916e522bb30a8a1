/*
 * Checks the ordering and parsing of version texts with parse_semver and compare_semver. A table
 * of pairs is compared in both directions, and a list of malformed texts must all fail to parse.
 */
#include "features/update/version.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// order is the expected sign of compare_semver(a, b): 1 when a ranks above b, 0 when they rank
// equal.
struct OrderCase {
  const char* name;
  const char* a;
  const char* b;
  int order;
};

class SemVerOrder : public ::testing::TestWithParam<OrderCase> {};

// Swapping the operands must flip the sign, so each row also checks antisymmetry. An equal row
// checks it against 0 both ways.
TEST_P(SemVerOrder, ComparesByPrecedence) {
  const auto a = parse_semver(GetParam().a);
  const auto b = parse_semver(GetParam().b);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compare_semver(*a, *b), GetParam().order);
  EXPECT_EQ(compare_semver(*b, *a), -GetParam().order);
}

// The naming lambda turns each row's name into the test's suffix, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemVerOrder,
    ::testing::Values(OrderCase{"equal", "0.4.0", "0.4.0", 0},
                      OrderCase{"patch", "0.4.1", "0.4.0", 1},
                      OrderCase{"numeric_not_textual", "0.10.0", "0.9.0", 1},
                      OrderCase{"major_beats_minor", "1.0.0", "0.99.99", 1},
                      OrderCase{"release_above_pre_release", "0.5.0", "0.5.0-rc.1", 1},
                      OrderCase{"pre_release_above_older_release", "0.5.0-rc.1", "0.4.0", 1},
                      OrderCase{"numeric_identifiers", "1.0.0-rc.10", "1.0.0-rc.9", 1},
                      OrderCase{"text_above_number", "1.0.0-alpha.beta", "1.0.0-alpha.1", 1},
                      OrderCase{"longer_pre_release", "1.0.0-alpha.1", "1.0.0-alpha", 1},
                      OrderCase{"build_metadata_ignored", "0.4.0+build.7", "0.4.0", 0},
                      OrderCase{"leading_v", "v0.5.0", "0.4.0", 1}),
    [](const auto& row) { return std::string(row.param.name); });

// Among the texts: a missing or extra part, a leading zero in a number, an empty or leading-zero
// pre-release identifier, empty build metadata, surrounding space and a word.
TEST(SemVer, RefusesTextsThatAreNoVersion) {
  for (const char* text : {"", "0.4", "0.4.0.1", "01.4.0", "0.4.x", "0.4.0-", "0.4.0-rc..1",
                           "0.4.0-01", "0.4.0+", " 0.4.0", "latest"})
    EXPECT_FALSE(parse_semver(text)) << text;
}

}  // namespace
}  // namespace tolvik
