/*
 * Tests the JSON form of the daily log. Reading accepts a map from date to entries or a plain list
 * of dates, then validates dates and entries. Each failure case gives the message expected.
 * Writing always produces the map form with sorted keys, pretty or compact.
 */
#include "records/daily_log_json.hpp"

#include <gtest/gtest.h>

#include "support/read_error.hpp"

namespace tolvik {
namespace {

using testing::expect_read_errors;
using testing::ReadErrorCase;
using Entries = DailyLogFile::Entries;
using Dates = DailyLogFile::Dates;

// The message given when the text is JSON but fits neither the map form nor the list form.
constexpr const char* kNeither = "data did not match any variant of untagged enum DailyLogFile";

// For example, depth 2 gives "[[]]".
std::string nested_arrays(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(DailyLogText, Reads) {
  struct Case {
    const char* name;
    std::string text;
    DailyLogFile expected;
  } cases[] = {
      {"empty map", "{}", {Entries{}}},
      {"empty list", " [ ] ", {Dates{}}},
      {"task and subtask, trimmed",
       R"({"2024-03-01":[" Read a chapter ","Read a chapter › Chapter one"],"2024-03-02":[]})",
       {Entries{{"2024-03-01", {"Read a chapter", "Read a chapter \u203A Chapter one"}},
                {"2024-03-02", {}}}}},
      {"a repeated date keeps the last list",
       R"({"2024-03-01":["A"],"2024-03-01":["B"]})",
       {Entries{{"2024-03-01", {"B"}}}}},
      {"a faulty list replaced by a later one",
       R"({"2024-03-01":["  "],"2024-03-01":["B"]})",
       {Entries{{"2024-03-01", {"B"}}}}},
      {"list form kept as read",
       R"(["2024-03-02","2024-03-01","2024-03-02"])",
       {Dates{"2024-03-02", "2024-03-01", "2024-03-02"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<DailyLogFile> log = parse_daily_log_text(c.text);
    ASSERT_TRUE(log.ok()) << log.error();
    EXPECT_EQ(*log, c.expected);
  }
}

TEST(DailyLogText, Failures) {
  const ReadErrorCase cases[] = {
      {"a string instead of a list", R"({"2024-03-01":"Read"})", kNeither},
      {"a number in a list", R"(["2024-03-01",1])", kNeither},
      {"null", "null", kNeither},
      {"a number", "12", kNeither},
      {"a string", R"("2024-03-01")", kNeither},
      {"neither form, then more text", R"({"2024-03-01":1} {})", kNeither},
      {"127 nested arrays", nested_arrays(127), kNeither},
      {"128 nested arrays", nested_arrays(128), "recursion limit exceeded", 1, {128}},
      {"missing closing bracket", "{\"2024-03-01\":[\"Read\"", "EOF while parsing a list", 1, {21}},
      {"syntax error after a misfit", R"({"a":[1,})", "expected value", 1, {9}},
      {"a second value", R"({"2024-03-01":["Read"]} {})", "trailing characters", 1, {25}},
      {"empty file", "", "EOF while parsing a value", 1, {0}},
      {"map key not a date", R"({"2024-3-01":["Read"]})", "Invalid calendar date"},
      {"entry of only spaces", R"({"2024-03-01":["   "]})", "Invalid task/title name"},
      {"the first fault in date order, not in text order",
       R"({"2024-03-02":["  "],"2024-03-01x":["Read"]})", "Invalid calendar date"},
      {"list item with a trailing space", R"(["2024-03-01 "])", "Invalid calendar date"},
  };
  expect_read_errors(cases, [](std::string_view text) { return parse_daily_log_text(text); });
}

TEST(DailyLogText, WritesTheMapForm) {
  // Given out of date order, both writers emit the dates sorted. An empty list is written as []
  // and an empty map as {}. Quotes inside entries are escaped and "›" is kept as the character
  // itself.
  const Entries entries{{"2024-03-02", {}}, {"2024-03-01", {"Read", "Read \u203A Ch. \"1\""}}};
  EXPECT_EQ(write_daily_log_pretty(entries),
            "{\n"
            "  \"2024-03-01\": [\n"
            "    \"Read\",\n"
            "    \"Read \u203A Ch. \\\"1\\\"\"\n"
            "  ],\n"
            "  \"2024-03-02\": []\n"
            "}");
  EXPECT_EQ(write_daily_log_pretty(Entries{}), "{}");
  EXPECT_EQ(json::to_compact(entries),
            "{\"2024-03-01\":[\"Read\",\"Read \u203A Ch. \\\"1\\\"\"],\"2024-03-02\":[]}");
  // Serializing to a value and writing it compactly gives the same text as writing the entries
  // directly.
  EXPECT_EQ(json::to_compact_text(serialize_daily_log_value(entries)), json::to_compact(entries));
}

}  // namespace
}  // namespace tolvik
