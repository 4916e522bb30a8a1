/*
 * Tests reading focus-data files from JSON text and writing them back. parse_focus_data_text
 * accepts the object form or a positional array form, then checks the record in the given time
 * zone. Read errors carry line and column; check errors are plain messages. The compact and pretty
 * writers keep struct field order and leave out an absent task, sessions or baseline, but write a
 * missing timer state as null. The serialize_*_value functions build JSON values whose keys come
 * out in alphabetical order.
 */
#include "records/focus_data_json.hpp"

#include <gtest/gtest.h>

#include "support/read_error.hpp"

namespace tolvik {
namespace {

using testing::expect_read_errors;
using testing::ReadErrorCase;

// Zero-offset zone, so local dates equal UTC dates.
const auto kUtc = fixed_zone(std::chrono::seconds{0});

TEST(FocusDataText, ReadFailures) {
  const ReadErrorCase cases[] = {
      {"empty file", "", "EOF while parsing a value", 1, {0}},
      {"only white space", "  \n ", "EOF while parsing a value", 2, {1}},
      {"no days", R"({"state":null})", "missing field `days`", 1, {14}},
      {"day without minutes",
       R"({"days":{"1970-01-01":{"count":1}}})",
       "missing field `minutes`",
       1,
       {33}},
      {"day with an unknown key",
       R"({"days":{"1970-01-01":{"count":1,"minute":2}}})",
       "unknown field `minute`, expected `count` or `minutes`",
       1,
       {41, 42}},
      {"day with count twice",
       R"({"days":{"d":{"count":1,"count":2}}})",
       "duplicate field `count`",
       1,
       {30, 31}},
      {"timer array of four",
       R"({"state":["focus",25,0,1500000],"days":{}})",
       "invalid length 4, expected struct TimerState with 5 elements",
       1,
       {31}},
      {"u32 above its range",
       R"({"days":{"d":{"count":4294967296,"minutes":1}}})",
       "invalid value: integer `4294967296`, expected u32",
       1,
       {32, 33}},
      {"u32 negative",
       R"({"days":{"d":{"count":-1,"minutes":1}}})",
       "invalid value: integer `-1`, expected u32",
       1,
       {24, 25}},
      {"u32 given a float",
       R"({"days":{"d":{"count":1.0,"minutes":1}}})",
       "invalid type: floating point `1.0`, expected u32",
       1,
       {25, 26}},
      {"u32 given a string",
       R"({"days":{"d":{"count":"1","minutes":1}}})",
       "invalid type: string \"1\", expected u32",
       1,
       {25, 26}},
      {"session end given a fraction",
       R"({"days":{},"sessions":{"1":{"type":"focus","minutes":25,"creditedMinutes":0,"end":1.5,"date":"1970-01-01"}}})",
       "invalid type: floating point `1.5`, expected i64",
       1,
       {85, 86}},
      {"timer type null",
       R"({"state":{"type":null},"days":{}})",
       "invalid type: null, expected a string",
       1,
       {21, 22}},
      {"array form missing the baseline",
       R"([null,{},{}])",
       "invalid length 3, expected struct FocusData with 4 elements",
       1,
       {12}},
      {"a second value", R"({"days":{}} {})", "trailing characters", 1, {13}},
  };
  expect_read_errors(cases,
                     [](std::string_view text) { return parse_focus_data_text(text, *kUtc); });
}

TEST(FocusDataText, ReadsBothFormsAndChecks) {
  struct Case {
    const char* name;
    const char* text;
    FocusData expected;
  } cases[] = {
      {"new file", R"({"state":null,"days":{},"sessions":{}})",
       FocusData{std::nullopt, {}, FocusSessions{}, std::nullopt}},
      {"legacy file", R"({"state":null,"days":{"1970-01-01":{"count":1,"minutes":25}}})",
       FocusData{std::nullopt, {{"1970-01-01", {1, 25}}}, std::nullopt, std::nullopt}},
      {"no state key", R"({"days":{}})", FocusData{}},
      {"nulls for the optional maps", R"({"state":null,"days":{},"sessions":null,"baseline":null})",
       FocusData{}},
      {"timer in the array form with a null task, task trimmed elsewhere",
       R"([["focus",25,0,1500000,null],{},{"0":["break",5,0,0,"1970-01-01","  Walk "]},{}])",
       FocusData{TimerState{"focus", 25, 0, 1500000, std::nullopt},
                 {},
                 FocusSessions{{"0", {"break", 5, 0, 0, "1970-01-01", "Walk"}}},
                 FocusDays{}}},
      {"a repeated date keeps the last value",
       R"({"days":{"1970-01-01":{"count":9,"minutes":9},"1970-01-01":{"count":1,"minutes":2}}})",
       FocusData{std::nullopt, {{"1970-01-01", {1, 2}}}, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<FocusData> data = parse_focus_data_text(c.text, *kUtc);
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(*data, c.expected);
  }
  // Parsing also runs the check, so a timer type in the wrong case fails with the check's message
  // and no position.
  const Result<FocusData> checked = parse_focus_data_text(
      R"({"state":{"type":"Focus","minutes":25,"start":0,"end":1500000},"days":{}})", *kUtc);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "Invalid timer type");
}

TEST(FocusDataText, CheckUsesTheGivenZone) {
  auto berlin = named_zone("Europe/Berlin");
  ASSERT_TRUE(berlin.ok());
  // 9999-12-31 23:50 in Berlin: the timer ends in a year that has no date text.
  const char* text =
      R"({"state":{"type":"break","minutes":15,"start":253402296600000,"end":253402297500000},"days":{}})";
  // 253402296600000 ms is 9999-12-31 22:50 UTC and the timer ends 15 minutes later at 23:05 UTC.
  // That is still 9999 in UTC but 00:05 on 10000-01-01 in Berlin (UTC+1), so only the Berlin read
  // fails.
  EXPECT_TRUE(parse_focus_data_text(text, *kUtc).ok());
  const Result<FocusData> in_berlin = parse_focus_data_text(text, **berlin);
  ASSERT_FALSE(in_berlin.ok());
  EXPECT_EQ(in_berlin.error(), "Invalid calendar date");
}

TEST(FocusDataText, Writers) {
  FocusData data{TimerState{"focus", 25, 0, 1500000, "Read"},
                 {{"1970-01-01", {1, 25}}},
                 FocusSessions{{"9", {"focus", 25, 25, 1500009, "1970-01-01", std::nullopt}},
                               {"10", {"break", 5, 0, 10, "1970-01-01", "Walk"}}},
                 std::nullopt};
  // Session keys come out in text order, so "10" precedes "9". Session "9" has no task, so no task
  // key is written.
  EXPECT_EQ(
      json::to_compact(data),
      R"({"state":{"type":"focus","minutes":25,"start":0,"end":1500000,"task":"Read"},)"
      R"("days":{"1970-01-01":{"count":1,"minutes":25}},)"
      R"("sessions":{"10":{"type":"break","minutes":5,"creditedMinutes":0,"end":10,"date":"1970-01-01","task":"Walk"},)"
      R"("9":{"type":"focus","minutes":25,"creditedMinutes":25,"end":1500009,"date":"1970-01-01"}}})");
  EXPECT_EQ(json::to_pretty(FocusDay{1, 25}), "{\n  \"count\": 1,\n  \"minutes\": 25\n}");
  // A default record writes state as null and days as an empty object, and omits sessions and
  // baseline.
  EXPECT_EQ(write_focus_data_pretty(FocusData{}), "{\n  \"state\": null,\n  \"days\": {}\n}");

  // JSON values list their keys alphabetically.
  EXPECT_EQ(json::to_compact_text(serialize_focus_data_value(FocusData{})),
            R"({"days":{},"state":null})");
  EXPECT_EQ(json::to_compact_text(serialize_timer_state_value(*data.state)),
            R"({"end":1500000,"minutes":25,"start":0,"task":"Read","type":"focus"})");
  EXPECT_EQ(
      json::to_compact_text(serialize_focus_session_value(data.sessions->at("9"))),
      R"({"creditedMinutes":25,"date":"1970-01-01","end":1500009,"minutes":25,"type":"focus"})");
  EXPECT_EQ(json::to_compact_text(serialize_focus_days_value(data.days)),
            R"({"1970-01-01":{"count":1,"minutes":25}})");

  // Writing with the pretty writer and reading back through the checking reader must give the same
  // record.
  const Result<FocusData> back = parse_focus_data_text(write_focus_data_pretty(data), *kUtc);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, data);
}

}  // namespace
}  // namespace tolvik
