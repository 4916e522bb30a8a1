/*
 * Checks the preferences readers and writer on two paths. The text path, parse_preferences_text,
 * reads JSON text with line and column positions and then applies the preferences check, so an
 * empty data folder or bad features are refused. The value path, read_preferences_from_value,
 * decodes a JSON value that has already been parsed and skips that check. Both paths accept the
 * object form and the positional array form, but they word some refusals differently. The pretty
 * writer is checked byte for byte and then read back.
 */
#include "records/preferences_json.hpp"

#include <gtest/gtest.h>

#include "support/read_error.hpp"

namespace tolvik {
namespace {

using testing::expect_read_errors;
using testing::ReadErrorCase;

// Holds the members only, without braces, so that helpers can wrap it and add keys after it.
constexpr std::string_view kRequired =
    R"("dataFolder":"/data","realData":true,"launchAtLogin":false,"hideDock":false,"globalShortcut":"CommandOrControl+Shift+F")";

// The five required keys, then `more` (which starts with a comma when not empty).
std::string preferences_object(std::string_view more = "") {
  // For example, preferences_object() gives the five required keys inside braces, which is enough
  // for a full read.
  return "{" + std::string(kRequired) + std::string(more) + "}";
}

// The column of the last character of `more` in `preferences_object(more...)`.
int column_after(std::string_view more) {
  // The opening brace is column 1 and kRequired fills the next kRequired.size() columns, so the
  // last character of `more` lands at 1 + kRequired.size() + more.size().
  return static_cast<int>(1 + kRequired.size() + more.size());
}

// The fields in key order: data folder, real data, launch at login, hide dock, shortcut. All other
// fields keep their defaults.
Preferences required_only() {
  return Preferences{"/data", true, false, false, "CommandOrControl+Shift+F"};
}

// Uses the value path, so no data-folder or feature check is made after decoding.
Result<Preferences> from_value_text(std::string_view text) {
  Result<json::Value> value = json::parse_value(text);
  if (!value) return value.failure();
  return read_preferences_from_value(*value);
}

// The writer emits every key, defaults included, indented by two spaces in a fixed order. Reading
// that output back must give the same preferences.
TEST(PreferencesText, WritesEveryKeyInOrder) {
  const char* expected = R"({
  "dataFolder": "/data",
  "realData": true,
  "launchAtLogin": false,
  "hideDock": false,
  "globalShortcut": "CommandOrControl+Shift+F",
  "themeMode": "night",
  "trayDisplay": "auto",
  "features": {
    "countdown": true,
    "habits": true,
    "focus": true,
    "sleep": true,
    "radar": {
      "enabled": true,
      "calendars": [],
      "reminderLists": [],
      "includeReminders": true,
      "daysAhead": 60,
      "overdueDaysBack": 14,
      "keywords": [],
      "dueAlerts": true,
      "alertTime": "09:00"
    },
    "roomBeforeEvent": {
      "enabled": true
    },
    "hourlyChime": {
      "enabled": false,
      "quietStart": "22:00",
      "quietEnd": "08:00",
      "sound": true
    },
    "checkIns": {
      "enabled": true,
      "morningTime": "08:00",
      "eveningTime": "20:00"
    },
    "streakSaver": {
      "enabled": true,
      "minutesBeforeBed": 90
    },
    "autoCycle": {
      "enabled": false,
      "longBreakEvery": 4
    },
    "focusShortcuts": {
      "enabled": true,
      "onStart": "",
      "onEnd": ""
    },
    "awayDetection": {
      "enabled": true,
      "idleMinutes": 5
    },
    "movementNudges": {
      "enabled": false,
      "intervalMinutes": 50,
      "activeStart": "09:00",
      "activeEnd": "18:00"
    },
    "insights": {
      "enabled": true
    },
    "exportHistory": {
      "enabled": true
    },
    "commandPalette": {
      "enabled": true
    },
    "extraCountdowns": {
      "enabled": true,
      "items": []
    }
  },
  "featuresVersion": 0,
  "setupDone": true
})";
  EXPECT_EQ(write_preferences_pretty(required_only()), expected);
  const Result<Preferences> back = parse_preferences_text(expected);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, required_only());
}

// Covers both the object form and the five-element positional form. The theme can be given as the
// object {"auto":null}, and the check trims calendar names, so "  Work " reads as "Work".
TEST(PreferencesText, Reads) {
  Preferences chosen = required_only();
  chosen.theme_mode = ThemeMode::automatic;
  chosen.tray_display = TrayDisplay::next_deadline;
  chosen.features.countdown = false;
  chosen.features.radar.calendars = {"Work"};
  chosen.features_version = 2;
  chosen.setup_done = false;
  struct Case {
    const char* name;
    std::string text;
    Preferences expected;
  } cases[] = {
      {"the five required keys", preferences_object(), required_only()},
      {"the five required positions", R"(["/data",true,false,false,"CommandOrControl+Shift+F"])",
       required_only()},
      {"every key, names trimmed by the check",
       preferences_object(
           R"(,"themeMode":{"auto":null},"trayDisplay":"nextDeadline","features":{"countdown":false,"radar":{"calendars":["  Work "]}},"featuresVersion":2,"setupDone":false)"),
       chosen},
      {"a data folder of one space",
       R"({"dataFolder":" ","realData":false,"launchAtLogin":true,"hideDock":true,"globalShortcut":""})",
       Preferences{" ", false, true, true, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Preferences> read = parse_preferences_text(c.text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

// Columns point at the closing brace or bracket when a field or length is missing: `}` sits in
// column 41 in the first case, and in the eleven-element array column 51 is where the eleventh
// value starts. Check failures list no line or column. The folder check runs before the feature
// check, and a NUL byte in the folder is refused as well.
TEST(PreferencesText, Failures) {
  const ReadErrorCase cases[] = {
      {"no realData and no hideDock",
       R"({"dataFolder":"/d","launchAtLogin":false})",
       "missing field `realData`",
       1,
       {41}},
      {"empty object", "{}", "missing field `dataFolder`", 1, {2}},
      {"four positions",
       R"(["/d",true,false,false])",
       "invalid length 4, expected struct Preferences with 10 elements",
       1,
       {23}},
      {"eleven positions",
       R"(["/d",true,false,false,"X","day","auto",{},0,true,1])",
       "trailing characters",
       1,
       {51}},
      {"a string",
       R"("prefs")",
       "invalid type: string \"prefs\", expected struct Preferences",
       1,
       {7}},
      {"theme in other case",
       preferences_object(R"(,"themeMode":"Night")"),
       "unknown variant `Night`, expected one of `day`, `night`, `auto`",
       1,
       {column_after(R"(,"themeMode":"Night")")}},
      {"theme with a trailing space",
       preferences_object(R"(,"themeMode":"night ")"),
       "unknown variant `night `, expected one of `day`, `night`, `auto`",
       1,
       {column_after(R"(,"themeMode":"night ")")}},
      {"theme object with a value",
       preferences_object(R"(,"themeMode":{"auto":1})"),
       "invalid type: integer `1`, expected unit",
       1,
       {column_after(R"(,"themeMode":{"auto":1)")}},
      {"theme as null",
       preferences_object(R"(,"themeMode":null)"),
       "expected value",
       1,
       {column_after(R"(,"themeMode":n)")}},
      {"tray display unknown",
       preferences_object(R"(,"trayDisplay":"tasks")"),
       "unknown variant `tasks`, expected one of `auto`, `focusMinutes`, `focusHours`, "
       "`focusBlocks`, `activeTimer`, `bedtime`, `nextTask`, `countdown`, `nextDeadline`",
       1,
       {column_after(R"(,"trayDisplay":"tasks")")}},
      {"negative features version",
       preferences_object(R"(,"featuresVersion":-1)"),
       "invalid value: integer `-1`, expected u32",
       1,
       {column_after(R"(,"featuresVersion":-1)")}},
      {"fractional features version",
       preferences_object(R"(,"featuresVersion":1.5)"),
       "invalid type: floating point `1.5`, expected u32",
       1,
       {column_after(R"(,"featuresVersion":1.5)")}},
      {"key in other case",
       preferences_object(R"(,"HideDock":true)"),
       "unknown field `HideDock`, expected one of `dataFolder`, `realData`, `launchAtLogin`, "
       "`hideDock`, `globalShortcut`, `themeMode`, `trayDisplay`, `features`, `featuresVersion`, "
       "`setupDone`",
       1,
       {column_after(R"(,"HideDock")"), column_after(R"(,"HideDock":)")}},
      {"empty data folder wins over faulty features",
       R"({"dataFolder":"","realData":true,"launchAtLogin":false,"hideDock":false,"globalShortcut":"","features":{"radar":{"daysAhead":0}}})",
       "Choose a data folder"},
      {"data folder holding NUL",
       R"({"dataFolder":"/d\u0000","realData":true,"launchAtLogin":false,"hideDock":false,"globalShortcut":""})",
       "Choose a data folder"},
      {"faulty features", preferences_object(R"(,"features":{"autoCycle":{"longBreakEvery":1}})"),
       "Auto-cycle: long break every must be 2\u201312"},
  };
  // Each case's text goes through parse_preferences_text, so the check runs after the read.
  expect_read_errors(cases, [](std::string_view text) { return parse_preferences_text(text); });
}

// On the value path an empty folder reads, and some refusals are worded differently from the text
// path: a null theme names the types it expected, and eleven elements report a length and not
// trailing characters.
TEST(PreferencesValue, ReadsWithoutChecking) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // nullptr: reads
  } cases[] = {
      {"the five required keys", preferences_object(), nullptr},
      {"an empty data folder is not checked here",
       R"({"dataFolder":"","realData":true,"launchAtLogin":false,"hideDock":false,"globalShortcut":""})",
       nullptr},
      {"theme object", preferences_object(R"(,"themeMode":{"auto":null})"), nullptr},
      {"theme object with a value", preferences_object(R"(,"themeMode":{"auto":1})"),
       "invalid type: integer `1`, expected unit"},
      {"theme object with two names",
       preferences_object(R"(,"themeMode":{"day":null,"night":null})"),
       "invalid value: map, expected map with a single key"},
      {"theme as null", preferences_object(R"(,"themeMode":null)"),
       "invalid type: null, expected string or map"},
      {"eleven positions", R"(["/d",true,false,false,"X","day","auto",{},0,true,1])",
       "invalid length 11, expected fewer elements in array"},
      {"four positions", R"(["/d",true,false,false])",
       "invalid length 4, expected struct Preferences with 10 elements"},
      {"a number", "5", "invalid type: integer `5`, expected struct Preferences"},
      {"faults are met in key order", R"({"zzz":1,"hideDock":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Preferences> read = from_value_text(c.text);
    if (c.message) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.message);
    } else {
      EXPECT_TRUE(read.ok()) << read.error();
    }
  }
  // The object form of the theme reads as automatic, and the writer puts it back as the plain
  // string "auto".
  const Result<Preferences> themed =
      from_value_text(preferences_object(R"(,"themeMode":{"auto":null})"));
  ASSERT_TRUE(themed.ok());
  EXPECT_EQ(themed->theme_mode, ThemeMode::automatic);
  EXPECT_NE(write_preferences_pretty(*themed).find("\"themeMode\": \"auto\""), std::string::npos);
}

}  // namespace
}  // namespace tolvik
