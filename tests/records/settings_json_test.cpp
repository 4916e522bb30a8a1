/*
 * Checks the settings readers and writers. The text reader fills missing keys with defaults,
 * accepts short positional arrays and reports a line and column with each refusal. The text parser
 * then validates and trims the result. The content reader decodes an already parsed value without
 * applying those rules, and its refusals carry no position. The writers are checked for exact
 * pretty output, compact output and a key-sorted value form, with a round trip through the pretty
 * text.
 */
#include "records/settings_json.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "support/read_error.hpp"

namespace tolvik {
namespace {

using testing::expect_read_errors;
using testing::ReadErrorCase;

// The exact pretty output for the defaults: two-space indent, floats always with a fractional part
// such as 16.0, and keys in field order.
constexpr std::string_view kDefaultPretty = R"json({
  "schemaVersion": 1,
  "countdown": {
    "startDate": "2026-10-01",
    "endDate": "2027-07-01",
    "title": "Community Garden Opening"
  },
  "habits": {
    "startDate": "2026-11-01",
    "endDate": "",
    "title": "Daily Tasks",
    "logId": "Daily_Tasks",
    "tasks": [
      "Read a chapter",
      "Sketch a scene",
      "Take a walk",
      "Water the plants"
    ],
    "archivedTasks": [],
    "dayCompleteMin": 1,
    "focusThresholds": {}
  },
  "focus": {
    "title": "Focus",
    "focusOptions": [
      25,
      50
    ],
    "breakOptions": [
      5,
      10
    ],
    "longBreakOptions": [
      15,
      30
    ],
    "blockMinutes": 25,
    "alerts": true
  },
  "sleep": {
    "title": "Time",
    "awakeHours": 16.0,
    "sleepHours": 8.0,
    "targetWake": "08:00",
    "targetBed": "",
    "stepMinutes": 15,
    "averageDays": 7,
    "bedtimeAlerts": true,
    "routineMinutes": 120,
    "noPhoneMinutes": 60
  },
  "appearance": {
    "background": "#0d1117",
    "text": "#ffffff",
    "green": "#39d353",
    "blue": "#58a6ff",
    "red": "#ff5c5c",
    "orange": "#ff9f43",
    "yellow": "#f2cc60",
    "emptyOpacity": 0.05,
    "minDoneOpacity": 0.3,
    "futureOpacity": 0.12,
    "rows": 7,
    "cellSize": 10.0,
    "gap": 2.0,
    "radius": 2.0
  }
})json";

// The sleep group's ten keys in field order, the same list the unknown-key messages quote.
constexpr std::string_view kSleepKeys =
    "one of `title`, `awakeHours`, `sleepHours`, `targetWake`, `targetBed`, `stepMinutes`, "
    "`averageDays`, `bedtimeAlerts`, `routineMinutes`, `noPhoneMinutes`";

// Builds the expected settings by changing only the fields a case names, so the rest stay at their
// defaults.
Settings with(const std::function<void(Settings&)>& edit) {
  Settings settings = default_settings();
  edit(settings);
  return settings;
}

// Positional arrays may be short, and the missing trailing fields take their defaults. An integer
// is accepted where a float is expected. In a map, a repeated key keeps its last value.
TEST(SettingsText, ReadsDefaultsForMissingKeysInBothForms) {
  struct Case {
    const char* name;
    std::string text;
    Settings expected;
  } cases[] = {
      {"empty object", "{}", default_settings()},
      {"empty array", "[]", default_settings()},
      {"only the version", R"({"schemaVersion":1})", default_settings()},
      {"habits with only a title", R"({"habits":{"title":"Chores"}})",
       with([](Settings& s) { s.habits.title = "Chores"; })},
      {"sleep with one float given as integer", R"({"sleep":{"awakeHours":17}})",
       with([](Settings& s) { s.sleep.awake_hours = 17.0; })},
      {"short sleep array", R"({"sleep":["Rest",15]})", with([](Settings& s) {
         s.sleep.title = "Rest";
         s.sleep.awake_hours = 15.0;
       })},
      {"empty sleep array", R"({"sleep":[]})", default_settings()},
      {"countdown array of one", R"({"countdown":["2026-01-01"]})",
       with([](Settings& s) { s.countdown.start_date = "2026-01-01"; })},
      {"repeated threshold key keeps the last", R"({"habits":{"focusThresholds":{"a":1,"a":2}}})",
       with([](Settings& s) {
         s.habits.focus_thresholds = {{"a", 2}};
       })},
      {"white space around", " \r\n\t{ \"focus\" : { \"alerts\" : false } } \n",
       with([](Settings& s) { s.focus.alerts = false; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_settings_text(c.text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

// Columns mark where the reader stopped: 0 for empty text, 3 after three blanks, and 4 at the
// second object in "{} {}". The eleventh sleep value starts at column 40, one past the group's ten
// fields. A repeated struct key is refused, unlike a repeated map key.
TEST(SettingsText, RefusesMalformedDocumentsWithTheirPosition) {
  const ReadErrorCase cases[] = {
      {"empty text", "", "EOF while parsing a value", 1, {0}},
      {"only white space", "   ", "EOF while parsing a value", 1, {3}},
      {"letter after the object", "{}x", "trailing characters", 1, {3}},
      {"second value", "{} {}", "trailing characters", 1, {4}},
      {"eleven sleep values",
       R"({"sleep":["T",1,2,"a","b",1,2,true,1,2,3]})",
       "trailing characters",
       1,
       {40}},
      {"unknown sleep key",
       R"({"sleep":{"title":"T","foo":1}})",
       "unknown field `foo`, expected " + std::string(kSleepKeys),
       1,
       {27}},
      {"repeated sleep key",
       R"({"sleep":{"title":"T","title":"U"}})",
       "duplicate field `title`",
       1,
       {29}},
      {"capital key",
       R"({"countdown":{"Title":"x"}})",
       "unknown field `Title`, expected one of `startDate`, `endDate`, `title`",
       1,
       {21}},
      {"day count as float",
       R"({"sleep":{"averageDays":7.0}})",
       "invalid type: floating point `7.0`, expected usize",
       1,
       {27}},
      {"negative day count",
       R"({"sleep":{"averageDays":-1}})",
       "invalid value: integer `-1`, expected usize",
       1,
       {26}},
      {"minutes as float",
       R"({"focus":{"blockMinutes":15.0}})",
       "invalid type: floating point `15.0`, expected u32",
       1,
       {29}},
      {"negative version",
       R"({"schemaVersion":-1})",
       "invalid value: integer `-1`, expected u32",
       1,
       {19}},
      {"version past u32",
       R"({"schemaVersion":4294967296})",
       "invalid value: integer `4294967296`, expected u32",
       1,
       {27}},
      {"version as float",
       R"({"schemaVersion":1.0})",
       "invalid type: floating point `1.0`, expected u32",
       1,
       {20}},
      {"flag as number on line 3",
       "{\n  \"focus\": {\n    \"alerts\": 1\n  }\n}",
       "invalid type: integer `1`, expected a boolean",
       3,
       {15}},
      {"null title",
       R"({"countdown":{"title":null}})",
       "invalid type: null, expected a string",
       1,
       {26}},
      {"group as number",
       R"({"sleep":5})",
       "invalid type: integer `5`, expected struct SleepSettings",
       1,
       {10}},
      {"thresholds as list",
       R"({"habits":{"focusThresholds":[]}})",
       "invalid type: sequence, expected a map",
       1,
       {30, 31}},
      {"cut off after a multi-byte character",
       "{\"countdown\":{\"title\":\"caf\xC3\xA9",
       "EOF while parsing a string",
       1,
       {28}},
      {"hours as text",
       R"({"sleep":{"awakeHours":"x"}})",
       "invalid type: string \"x\", expected f64",
       1,
       {26}},
  };
  // parse_settings_text goes through the same positions, then adds validation.
  expect_read_errors(cases, [](std::string_view text) { return parse_settings_text(text); });
}

// These texts read cleanly and are refused only by the rules applied afterwards.
TEST(SettingsText, ParseValidatesAfterReading) {
  EXPECT_EQ(parse_settings_text(R"({"schemaVersion":2,"habits":{"tasks":[]}})").error(),
            "Unknown settings schema version");
  EXPECT_EQ(parse_settings_text(R"({"countdown":{"endDate":""}})").error(),
            "Invalid calendar date");
  // Validation also trims the title and the task names.
  auto trimmed = parse_settings_text(R"({"habits":{"title":"  Chores ","tasks":[" Walk"]}})");
  ASSERT_TRUE(trimmed.ok()) << trimmed.error();
  EXPECT_EQ(trimmed->habits.title, "Chores");
  EXPECT_EQ(trimmed->habits.tasks, std::vector<std::string>{"Walk"});
}

// Any change to key order, indentation or number format breaks this comparison.
TEST(SettingsWriters, PrettyTextOfTheDefaultsByteForByte) {
  EXPECT_EQ(write_settings_pretty(default_settings()), kDefaultPretty);
}

// The compact writer keeps field order, orders the threshold keys by bytes so "10" comes before
// "9", writes 8.0 with its fraction and escapes the quote and the tab.
TEST(SettingsWriters, CompactAndValueForms) {
  Settings settings = default_settings();
  settings.habits.focus_thresholds = {{"9", 1}, {"10", 2}};
  settings.sleep.awake_hours = 16.5;
  settings.countdown.title = "Say \"hi\"\tnow";
  const std::string compact = json::to_compact(settings);
  EXPECT_NE(compact.find(R"("focusThresholds":{"10":2,"9":1})"), std::string::npos) << compact;
  EXPECT_NE(compact.find(R"("awakeHours":16.5,"sleepHours":8.0,)"), std::string::npos) << compact;
  EXPECT_NE(compact.find(R"("title":"Say \"hi\"\tnow"})"), std::string::npos) << compact;

  // The value form sorts keys at every level.
  const std::string value = json::to_compact_text(serialize_settings_value(settings));
  // rfind with position 0 matches only at the start, which checks the prefix of the value form.
  EXPECT_EQ(
      value.rfind(R"({"appearance":{"background":"#0d1117","blue":"#58a6ff","cellSize":10.0,)", 0),
      0u)
      << value;
  EXPECT_NE(value.find(R"(},"schemaVersion":1,"sleep":{"averageDays":7,)"), std::string::npos)
      << value;

  // Reading the pretty text back must give the same settings, the escaped title and the 16.5 hours
  // included.
  auto back = parse_settings_text(write_settings_pretty(settings));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, settings);
}

// The content reader applies no rules: an unknown version, an empty task list, nine rows and
// negative sleep hours all read.
TEST(SettingsContent, DecodesWithoutCheckingRules) {
  struct Case {
    const char* name;
    std::string json;
    Settings expected;
  } cases[] = {
      {"empty object", "{}", default_settings()},
      {"empty list", "[]", default_settings()},
      {"focus with only a block length", R"({"focus":{"blockMinutes":50}})",
       with([](Settings& s) { s.focus.block_minutes = 50; })},
      {"countdown list of one", R"({"countdown":["2026-01-01"]})",
       with([](Settings& s) { s.countdown.start_date = "2026-01-01"; })},
      {"integer hours", R"({"sleep":{"awakeHours":16,"sleepHours":-3}})",
       with([](Settings& s) { s.sleep.sleep_hours = -3.0; })},
      {"rule breakers pass", R"({"schemaVersion":2,"habits":{"tasks":[]},"appearance":{"rows":9}})",
       with([](Settings& s) {
         s.schema_version = 2;
         s.habits.tasks.clear();
         s.appearance.rows = 9;
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_value(c.json);
    ASSERT_TRUE(content.ok()) << content.error();
    auto read = read_settings_from_content(*content);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

// An element's type is checked before the list length, so [7,"b","c","d"] reports the 7. The
// top-level list has six fields. Keys are met in byte order, so `mode` is refused before the bad
// `title` is reached.
TEST(SettingsContent, RefusalsCarryNoPosition) {
  struct Case {
    const char* name;
    std::string json;
    std::string message;
  } cases[] = {
      {"null", "null", "invalid type: null, expected struct Settings"},
      {"number", "1", "invalid type: integer `1`, expected struct Settings"},
      {"countdown list too long", R"({"countdown":["a","b","c","d"]})",
       "invalid length 4, expected 3 elements in sequence"},
      {"bad first element before the length", R"({"countdown":[7,"b","c","d"]})",
       "invalid type: integer `7`, expected a string"},
      {"settings list of seven", "[1,{},{},{},{},{},0]",
       "invalid length 7, expected 6 elements in sequence"},
      {"null title", R"({"focus":{"title":null}})", "invalid type: null, expected a string"},
      {"block as float", R"({"focus":{"blockMinutes":25.0}})",
       "invalid type: floating point `25.0`, expected u32"},
      {"negative block", R"({"focus":{"blockMinutes":-1}})",
       "invalid value: integer `-1`, expected u32"},
      {"block past u32", R"({"focus":{"blockMinutes":4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {"negative rows alike", R"({"appearance":{"rows":-1}})",
       "invalid value: integer `-1`, expected u32"},
      {"negative day count", R"({"sleep":{"averageDays":-1}})",
       "invalid value: integer `-1`, expected usize"},
      {"fractional day count", R"({"sleep":{"averageDays":7.5}})",
       "invalid type: floating point `7.5`, expected usize"},
      {"hours as text", R"({"sleep":{"awakeHours":"x"}})",
       "invalid type: string \"x\", expected f64"},
      {"flag as 1", R"({"focus":{"alerts":1}})", "invalid type: integer `1`, expected a boolean"},
      {"tasks as text", R"({"habits":{"tasks":"x"}})",
       "invalid type: string \"x\", expected a sequence"},
      {"thresholds as list", R"({"habits":{"focusThresholds":[]}})",
       "invalid type: sequence, expected a map"},
      {"negative threshold", R"({"habits":{"focusThresholds":{"Walk":-5}}})",
       "invalid value: integer `-5`, expected u32"},
      {"capital key", R"({"sleep":{"Title":"x"}})",
       "unknown field `Title`, expected " + std::string(kSleepKeys)},
      {"keys in byte order: mode before title", R"({"focus":{"title":5,"mode":1}})",
       "unknown field `mode`, expected one of `title`, `focusOptions`, `breakOptions`, "
       "`longBreakOptions`, `blockMinutes`, `alerts`"},
  };
  // The JSON itself must parse, so that every refusal comes from the content reader.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_value(c.json);
    ASSERT_TRUE(content.ok()) << content.error();
    auto read = read_settings_from_content(*content);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.message);
  }
}

// Field identifiers count from zero in field order: `habits` is third among the top keys and
// `radius` is the last of the fourteen appearance keys. An empty key is refused with the full key
// list.
TEST(SettingsFields, KeyLookups) {
  EXPECT_EQ(*identify_settings_field("habits"), 2u);
  EXPECT_EQ(*identify_appearance_field("radius"), 13u);
  EXPECT_EQ(identify_countdown_settings_field("Title").error(),
            "unknown field `Title`, expected one of `startDate`, `endDate`, `title`");
  EXPECT_EQ(identify_sleep_settings_field("").error(),
            "unknown field ``, expected " + std::string(kSleepKeys));
}

}  // namespace
}  // namespace tolvik
