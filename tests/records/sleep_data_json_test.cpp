/*
 * Tests how parse_sleep_data_text reads sleep data from JSON text and then checks it, and how the
 * writers lay the data out. Malformed text is refused with a message and a position. Well-formed
 * text is read in object form or in positional array form, with or without a plan, and is then
 * validated, so an out-of-range minute fails after a successful read. The writer tests fix the
 * exact pretty layout and the key order of the compact value form, then read the pretty text back.
 */
#include "records/sleep_data_json.hpp"

#include <gtest/gtest.h>

#include "support/read_error.hpp"

namespace tolvik {
namespace {

using testing::expect_read_errors;
using testing::ReadErrorCase;

// Every object member is required except "plan". Unknown keys are refused and matched by case, so
// "Plan" fails. A missing "wakes" is reported before a missing "beds". Minutes must be
// non-negative whole numbers.
TEST(SleepDataText, ReadFailures) {
  const ReadErrorCase cases[] = {
      {"no beds", R"({"wakes":{}})", "missing field `beds`", 1, {12}},
      {"no wakes either", R"({"plan":null})", "missing field `wakes`", 1, {13}},
      {"negative wake",
       R"({"wakes":{"2024-03-01":-1},"beds":{}})",
       "invalid value: integer `-1`, expected u32",
       1,
       {25, 26}},
      {"fractional wake",
       R"({"wakes":{"2024-03-01":7.5},"beds":{}})",
       "invalid type: floating point `7.5`, expected u32",
       1,
       {26, 27}},
      {"array form of two",
       R"([{},{}])",
       "invalid length 2, expected struct SleepData with 3 elements",
       1,
       {7}},
      {"plan of two",
       R"({"wakes":{},"beds":{},"plan":["2024-03-01",1]})",
       "invalid length 2, expected struct SleepPlan with 3 elements",
       1,
       {45}},
      {"plan without bed",
       R"({"wakes":{},"beds":{},"plan":{"start":"2024-03-01","wake":1}})",
       "missing field `bed`",
       1,
       {60}},
      {"unknown key",
       R"({"wakes":{},"beds":{},"Plan":null})",
       "unknown field `Plan`, expected one of `wakes`, `beds`, `plan`",
       1,
       {28, 29}},
  };
  // These cases refuse the text while reading, so they never reach the validation step that
  // parse_sleep_data_text applies afterwards.
  expect_read_errors(cases, [](std::string_view text) { return parse_sleep_data_text(text); });
}

// A null plan and a missing "plan" key both read as no plan. The array form is ordered wakes,
// beds, plan, and a plan array is ordered start, wake, bed.
TEST(SleepDataText, ReadsAndChecks) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;  // nullptr: reads as `expected`
    SleepData expected;
  } cases[] = {
      {"new file", R"({"wakes":{},"beds":{},"plan":null})", nullptr, {}},
      {"no plan key", R"({"wakes":{},"beds":{}})", nullptr, {}},
      {"array form with a plan",
       R"([{"2024-03-01":420},{},["2024-03-01",420,1380]])",
       nullptr,
       {{{"2024-03-01", 420}}, {}, SleepPlan{"2024-03-01", 420, 1380}}},
      {"a repeated date keeps the last",
       R"({"wakes":{"2024-03-01":1,"2024-03-01":2},"beds":{}})",
       nullptr,
       {{{"2024-03-01", 2}}, {}, std::nullopt}},
      {"wake 1440 is read, then refused",
       R"({"wakes":{"2024-03-01":1440},"beds":{}})",
       "Invalid minutes of day",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For a repeated date the later value replaces the earlier one: 1 then 2 leaves 2. A wake of
    // 1440 reads as a valid u32 and is only refused by the range check that runs after reading.
    const Result<SleepData> data = parse_sleep_data_text(c.text);
    if (c.message) {
      ASSERT_FALSE(data.ok());
      EXPECT_EQ(data.error(), c.message);
    } else {
      ASSERT_TRUE(data.ok()) << data.error();
      EXPECT_EQ(*data, c.expected);
    }
  }
}

// The pretty writer always emits wakes, beds, plan in that order with two-space indents and writes
// empty maps as {}. The compact form of the serialized value lists keys alphabetically instead.
TEST(SleepDataText, Writers) {
  EXPECT_EQ(write_sleep_data_pretty(SleepData{}),
            "{\n  \"wakes\": {},\n  \"beds\": {},\n  \"plan\": null\n}");
  const SleepData data{{{"2024-03-01", 420}}, {}, SleepPlan{"2024-02-20", 480, 1380}};
  EXPECT_EQ(write_sleep_data_pretty(data),
            "{\n"
            "  \"wakes\": {\n"
            "    \"2024-03-01\": 420\n"
            "  },\n"
            "  \"beds\": {},\n"
            "  \"plan\": {\n"
            "    \"start\": \"2024-02-20\",\n"
            "    \"wake\": 480,\n"
            "    \"bed\": 1380\n"
            "  }\n"
            "}");
  EXPECT_EQ(json::to_compact_text(serialize_sleep_data_value(SleepData{})),
            R"({"beds":{},"plan":null,"wakes":{}})");
  EXPECT_EQ(json::to_compact_text(serialize_sleep_plan_value(*data.plan)),
            R"({"bed":1380,"start":"2024-02-20","wake":480})");
  // Reading the pretty text back must give an equal value, which ties the writer and the reader to
  // the same format.
  const Result<SleepData> back = parse_sleep_data_text(write_sleep_data_pretty(data));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, data);
}

}  // namespace
}  // namespace tolvik
