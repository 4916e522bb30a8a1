/*
 * Table tests feed check_document_shape the raw text of managed files, chosen by file name, and
 * compare its error text. Separate checks show same_json_value comparing records by their JSON
 * form, not by field values.
 */
#include "store/documents.hpp"

#include <gtest/gtest.h>

#include "records/json/value.hpp"

namespace tolvik {
namespace {

TEST(CheckDocumentShape, FocusAndSleepRawRules) {
  const auto zone = fixed_zone(std::chrono::hours(0));
  // Both fragments are left unclosed so that each case can finish them with its own task field.
  const std::string timer = R"({"type":"focus","minutes":25,"start":0,"end":1500000)";
  const std::string session =
      R"({"type":"focus","minutes":25,"creditedMinutes":1,"end":60000,"date":"1970-01-01")";
  struct Case {
    std::string name;
    std::string file;
    std::string text;
    std::string error;  // empty: accepted
  };
  // A missing required field, a non-object text, and a null where an optional field is absent are
  // each rejected with a specific message; a repeated key fails in the parser with its position.
  const Case cases[] = {
      {"seeded focus", "focus-timer.json", R"({"state":null,"days":{},"sessions":{}})", ""},
      {"legacy focus", "focus-timer.json", R"({"state":null,"days":{}})", ""},
      {"no state", "focus-timer.json", R"({"days":{}})", "Missing required state"},
      {"not an object", "focus-timer.json", "[1]", "Missing required state"},
      {"null sessions", "focus-timer.json", R"({"state":null,"days":{},"sessions":null})",
       "Optional focus fields cannot be null"},
      {"null baseline", "focus-timer.json", R"({"baseline":null,"state":null,"days":{}})",
       "Optional focus fields cannot be null"},
      {"the last of repeated keys counts", "focus-timer.json",
       R"({"state":null,"days":{},"sessions":null,"sessions":{}})",
       "duplicate field `sessions` at line 1 column 50"},
      {"timer task null", "focus-timer.json",
       R"({"state":)" + timer + R"(,"task":null},"days":{}})", "Optional task cannot be null"},
      {"session task null", "focus-timer.json",
       R"({"state":null,"days":{"1970-01-01":{"count":0,"minutes":1}},"sessions":{"0":)" + session +
           R"(,"task":null}}})",
       "Optional task cannot be null"},
      {"session with a task", "focus-timer.json",
       R"({"state":null,"days":{"1970-01-01":{"count":1,"minutes":1}},"sessions":{"0":)" + session +
           R"(,"task":"Read"}}})",
       ""},
      {"malformed focus", "focus-timer.json", R"({"state":nul})", ""},
      {"sleep without plan", "sleep-data.json", R"({"wakes":{},"beds":{}})",
       "Missing required plan"},
      {"seeded sleep", "sleep-data.json", R"({"wakes":{},"beds":{},"plan":null})", ""},
      {"daily log by prefix", "daily-log-x", "{}", ""},
      {"unknown name", "notes.json", "{}", "Unknown managed file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = check_document_shape(c.file, c.text, *zone);
    std::string expected = c.error;
    // For malformed text, the expected error is the JSON parser's own message, so the shape check
    // must pass parse errors through unchanged.
    if (c.name == "malformed focus") expected = json::parse_value(c.text).error();
    EXPECT_EQ(status ? "" : status.error(), expected);
  }
}

TEST(SameJsonValue, ComparesByJsonValue) {
  FocusData a, b;
  EXPECT_TRUE(same_json_value(a, b));
  b.sessions = FocusSessions{};
  // An absent sessions field and an empty one serialise differently, so they compare unequal;
  // settings differ after a single field such as gap changes.
  EXPECT_FALSE(same_json_value(a, b)) << "an empty ledger is written, an absent one is not";
  Settings s = default_settings(), t = default_settings();
  EXPECT_TRUE(same_json_value(s, t));
  t.appearance.gap = 2.5;
  EXPECT_FALSE(same_json_value(s, t));
}

}  // namespace
}  // namespace tolvik
