/*
 * Tests validate_daily_log on both forms of the daily log: the message for each failure and what
 * the log holds afterwards, since validation trims entries in place.
 */
#include "records/daily_log.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using Entries = DailyLogFile::Entries;
using Dates = DailyLogFile::Dates;

// Entries are trimmed up to the first faulty one, which is left empty, and entries after it stay
// untouched. Dates are never changed: a map key or list item that is not exactly a calendar date
// fails as it is, and the list form keeps its order and repeats.
TEST(DailyLog, CheckMessagesAndTrimming) {
  const std::string subtask =
      std::string("Read a chapter") + std::string(kSubtaskJoiner) + "Chapter one";
  struct Case {
    const char* name;
    DailyLogFile log;
    const char* message;  // nullptr: passes
    DailyLogFile after;
  } cases[] = {
      {"empty map", {Entries{}}, nullptr, {Entries{}}},
      {"empty list", {Dates{}}, nullptr, {Dates{}}},
      {"task and subtask entries",
       {Entries{{"2024-03-01", {"Read a chapter", subtask}}}},
       nullptr,
       {Entries{{"2024-03-01", {"Read a chapter", subtask}}}}},
      {"a date with no entries",
       {Entries{{"2024-03-01", {}}}},
       nullptr,
       {Entries{{"2024-03-01", {}}}}},
      {"entries are trimmed",
       {Entries{{"2024-03-01", {"  Take a walk\n", "Read"}}}},
       nullptr,
       {Entries{{"2024-03-01", {"Take a walk", "Read"}}}}},
      {"entry of only spaces, earlier entries trimmed",
       {Entries{{"2024-03-01", {" Read ", "   ", " Walk "}}}},
       "Invalid task/title name",
       {Entries{{"2024-03-01", {"Read", "", " Walk "}}}}},
      {"map key not a date",
       {Entries{{"2024-3-01", {"Read"}}}},
       "Invalid calendar date",
       {Entries{{"2024-3-01", {"Read"}}}}},
      {"list item with a trailing space",
       {Dates{"2024-03-01", "2024-03-02 "}},
       "Invalid calendar date",
       {Dates{"2024-03-01", "2024-03-02 "}}},
      {"list kept as read",
       {Dates{"2024-03-02", "2024-03-01", "2024-03-02"}},
       nullptr,
       {Dates{"2024-03-02", "2024-03-01", "2024-03-02"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = validate_daily_log(c.log);
    EXPECT_EQ(status.ok() ? std::string() : status.error(), c.message ? c.message : "");
    EXPECT_EQ(c.log, c.after);
  }
}

}  // namespace
}  // namespace tolvik
