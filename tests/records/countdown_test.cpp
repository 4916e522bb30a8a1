/*
 * Tests validate_extra_countdowns: the error message it returns for each broken rule, which rule
 * wins when several fail, and its trimming of titles in place. Each countdown is an id, a title
 * and start and end dates.
 */
#include "records/countdown.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A valid countdown in May 2026 whose id can be changed.
ExtraCountdown trip(std::string id = "trip") {
  return {std::move(id), "Trip", "2026-05-01", "2026-06-01"};
}

// size valid countdowns with distinct ids c0, c1 and so on.
std::vector<ExtraCountdown> valid_list(int size) {
  std::vector<ExtraCountdown> list;
  for (int i = 0; i < size; ++i) list.push_back(trip("c" + std::to_string(i)));
  return list;
}

// The count limit of 12 is checked before any item, so 13 items with a bad id still report the
// count. Ids are 1 to 40 bytes of ASCII letters, digits, "_" and "-", compared case-sensitively
// for duplicates. Per item, the id comes first, then its duplicate check, and dates are checked
// for validity before their order.
TEST(ValidateExtraCountdowns, RulesInOrder) {
  const std::string forty(40, 'x');
  struct Case {
    const char* name;
    std::vector<ExtraCountdown> list;
    std::string message;
  } cases[] = {
      {"empty list", {}, ""},
      {"twelve valid", valid_list(12), ""},
      {"thirteen valid", valid_list(13), "At most 12 extra countdowns"},
      {"thirteen with a bad one",
       [] {
         auto l = valid_list(13);
         l[0].id = "";
         return l;
       }(),
       "At most 12 extra countdowns"},
      {"good ids",
       {trip("a"), trip("Trip-2025"), trip("exam_2"), trip("_"), trip("-x"), trip(forty)},
       ""},
      {"empty id", {trip("")}, "Invalid countdown ID"},
      {"41 bytes", {trip(forty + "x")}, "Invalid countdown ID"},
      {"space inside", {trip("a b")}, "Invalid countdown ID"},
      {"space around", {trip(" trip")}, "Invalid countdown ID"},
      {"exclamation mark", {trip("go!")}, "Invalid countdown ID"},
      {"non-ascii", {trip("\u00E9t\u00E9")}, "Invalid countdown ID"},
      {"case counts", {trip("trip"), trip("Trip")}, ""},
      {"duplicate id", {trip("trip"), trip("trip")}, "Duplicate countdown IDs"},
      {"bad id before bad date", {{"!", "T", "2024-02-30", "2024-01-01"}}, "Invalid countdown ID"},
      {"duplicate before empty title",
       {trip("a"), {"a", " ", "2026-01-01", "2026-01-02"}},
       "Duplicate countdown IDs"},
      {"equal dates", {{"a", "T", "2026-01-01", "2026-01-01"}}, ""},
      {"end before start",
       {{"a", "T", "2026-01-02", "2026-01-01"}},
       "End date precedes start date"},
      {"bad end date before order",
       {{"a", "T", "2026-01-02", "2024-02-30"}},
       "Invalid calendar date"},
      {"bad start date", {{"a", "T", "2026-13-02", "2026-01-01"}}, "Invalid calendar date"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = validate_extra_countdowns(c.list);
    EXPECT_EQ(status ? "" : status.error(), c.message);
  }
}

TEST(ValidateExtraCountdowns, TrimsTitlesUpToTheFailure) {
  // Items are checked one by one. "b" fails on its title before the third item's duplicate "a" is
  // reached, so titles before the failure are trimmed, the failing one is trimmed to empty, and
  // later ones stay as given.
  std::vector<ExtraCountdown> list = {
      {"a", "  First  ", "2026-01-01", "2026-01-02"},
      {"b", "   ", "2026-01-01", "2026-01-02"},
      {"a", "  Third  ", "2026-01-01", "2026-01-02"},
  };
  const Status status = validate_extra_countdowns(list);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Invalid task/title name");
  EXPECT_EQ(list[0].title, "First");
  EXPECT_EQ(list[1].title, "");
  EXPECT_EQ(list[2].title, "  Third  ");

  std::vector<ExtraCountdown> good = {{"a", " Trip ", "2026-01-01", "2026-01-02"}};
  EXPECT_TRUE(validate_extra_countdowns(good));
  EXPECT_EQ(good[0].title, "Trip");
}

}  // namespace
}  // namespace tolvik
