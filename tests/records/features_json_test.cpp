/*
 * Tests JSON reading and writing of feature-settings records, reading each input two ways:
 * straight from text, and from a JSON value parsed from that text. Empty objects and arrays must
 * give the defaults. Partial objects and shorter positional arrays keep the defaults for whatever
 * they leave out. Bad input must fail with a fixed message; text reads also report line and
 * column. The last test pins the exact compact output, with every key in order, and checks that
 * both compact and pretty output read back equal.
 */
#include "records/features_json.hpp"

#include <gtest/gtest.h>

#include "support/read_error.hpp"

namespace tolvik {
namespace {

using testing::is_read_error;

// Reads `text` both ways: as JSON text, and as a JSON value parsed from it.
template <class T>
std::pair<Result<T>, Result<T>> read_both(std::string_view text) {
  Result<json::Value> value = json::parse_value(text);
  // If the text is not JSON, the value-path result carries the parse failure itself, so both
  // results fail and the Failures test can compare their messages.
  return {json::from_text<T>(text),
          value ? json::from_value<T>(*value) : Result<T>(value.failure())};
}

// The ASSERTs return from this helper, so the first failing form skips the forms after it rather
// than reporting them too.
template <class T>
void expect_default_from_empty_forms(const T& expected) {
  // An empty object, an empty positional array, and an empty object padded with spaces, which
  // shows white space around the value is accepted.
  for (const char* text : {"{}", "[]", " { } "}) {
    SCOPED_TRACE(text);
    auto [from_text, from_value] = read_both<T>(text);
    ASSERT_TRUE(from_text.ok()) << from_text.error();
    ASSERT_TRUE(from_value.ok()) << from_value.error();
    EXPECT_EQ(*from_text, expected);
    EXPECT_EQ(*from_value, expected);
  }
}

// Records with a default_* factory are compared against it; the rest are compared against
// brace-initialised values, so their defaults must match the members' own initialisers.
TEST(FeatureRecordsJson, EmptyFormsReadAsDefaults) {
  expect_default_from_empty_forms(default_radar_config());
  expect_default_from_empty_forms(default_hourly_chime());
  expect_default_from_empty_forms(default_check_ins());
  expect_default_from_empty_forms(StreakSaverConfig{});
  expect_default_from_empty_forms(AutoCycleConfig{});
  expect_default_from_empty_forms(FocusShortcutsConfig{});
  expect_default_from_empty_forms(AwayDetectionConfig{});
  expect_default_from_empty_forms(default_movement_nudges());
  expect_default_from_empty_forms(ExtraCountdownsConfig{});
  expect_default_from_empty_forms(Toggle{});
  expect_default_from_empty_forms(default_features());
}

// A key that is left out keeps its default, and a positional array fills fields in order from the
// first. For example, [false,true,true,false] sets countdown, habits, focus and sleep in that
// order, so only countdown and sleep end up false, which is modules_off.
TEST(FeatureRecordsJson, PartialFormsKeepTheOtherDefaults) {
  Features radar_off = default_features();
  radar_off.radar.enabled = false;
  Features modules_off = default_features();
  modules_off.countdown = modules_off.sleep = false;
  Features insights_off = default_features();
  insights_off.insights.enabled = false;
  Features countdown_off = default_features();
  countdown_off.countdown = false;
  struct Case {
    const char* name;
    const char* text;
    Features expected;
  } cases[] = {
      {"only countdown", R"({"countdown":false})", countdown_off},
      {"radar as an empty object", R"({"radar":{}})", default_features()},
      {"radar switched off by position", R"({"radar":[false]})", radar_off},
      {"four modules by position", R"([false,true,true,false])", modules_off},
      {"toggle as an empty array", R"({"insights":[]})", default_features()},
      {"toggle as an array holding false", R"({"insights":[false]})", insights_off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [from_text, from_value] = read_both<Features>(c.text);
    ASSERT_TRUE(from_text.ok()) << from_text.error();
    ASSERT_TRUE(from_value.ok()) << from_value.error();
    EXPECT_EQ(*from_text, c.expected);
    EXPECT_EQ(*from_value, c.expected);
  }

  // Single records read from text only: {"longBreakEvery":6} keeps enabled at its default false,
  // and [true,30] sets only enabled and the interval, so the active hours stay "09:00" and
  // "18:00".
  const auto auto_cycle = json::from_text<AutoCycleConfig>(R"({"longBreakEvery":6})");
  ASSERT_TRUE(auto_cycle.ok());
  EXPECT_EQ(*auto_cycle, (AutoCycleConfig{false, 6}));
  const auto streak = json::from_text<StreakSaverConfig>(R"({"minutesBeforeBed":30})");
  ASSERT_TRUE(streak.ok());
  EXPECT_EQ(*streak, (StreakSaverConfig{true, 30}));
  const auto chime = json::from_text<HourlyChimeConfig>("[false]");
  ASSERT_TRUE(chime.ok());
  EXPECT_EQ(*chime, (HourlyChimeConfig{false, "22:00", "08:00", true}));
  const auto nudges = json::from_text<MovementNudgesConfig>("[true,30]");
  ASSERT_TRUE(nudges.ok());
  EXPECT_EQ(*nudges, (MovementNudgesConfig{true, 30, "09:00", "18:00"}));
}

// seventeen is the list of top-level keys, in the order the unknown-field message names them,
// which is also the order the writer emits them.
TEST(FeatureRecordsJson, Failures) {
  const std::string seventeen =
      "one of `countdown`, `habits`, `focus`, `sleep`, `radar`, `roomBeforeEvent`, "
      "`hourlyChime`, `checkIns`, `streakSaver`, `autoCycle`, `focusShortcuts`, "
      "`awayDetection`, `movementNudges`, `insights`, `exportHistory`, `commandPalette`, "
      "`extraCountdowns`";
  struct Case {
    const char* name;
    std::string text;
    std::string text_message;
    std::initializer_list<int> columns;
    // Non-empty only where the value path reports differently. The text reader stops at the first
    // extra element ("trailing characters"), while the value reader sees the whole array and
    // reports its length.
    std::string value_message;
  } cases[] = {
      {"toggle as a bare boolean",
       R"({"insights":true})",
       "invalid type: boolean `true`, expected struct Toggle",
       {16},
       ""},
      {"toggle of two elements",
       R"({"insights":[true,false]})",
       "trailing characters",
       {19},
       "invalid length 2, expected fewer elements in array"},
      {"module as an object",
       R"({"countdown":{"enabled":true}})",
       "invalid type: map, expected a boolean",
       {13, 14},
       ""},
      {"key in other case",
       R"({"Countdown":true})",
       "unknown field `Countdown`, expected " + seventeen,
       {12, 13},
       ""},
      {"module null", R"({"focus":null})", "invalid type: null, expected a boolean", {13, 14}, ""},
      {"toggle null",
       R"([true,true,true,true,{},null])",
       "invalid type: null, expected struct Toggle",
       {28},
       ""},
      {"radar null",
       R"({"radar":null})",
       "invalid type: null, expected struct RadarConfig",
       {13, 14},
       ""},
      {"eighteen positions",
       "[true,true,true,true,{},{},{},{},{},{},{},{},{},{},{},{},{},{}]",
       "trailing characters",
       {61},
       "invalid length 18, expected fewer elements in array"},
      {"radar of ten positions",
       R"({"radar":[true,[],[],true,60,14,[],true,"09:00",1]})",
       "trailing characters",
       {49},
       "invalid length 10, expected fewer elements in array"},
      {"sound as a string",
       R"({"hourlyChime":{"sound":"true"}})",
       "invalid type: string \"true\", expected a boolean",
       {30},
       ""},
      {"days ahead with a fraction",
       R"({"radar":{"daysAhead":60.5}})",
       "invalid type: floating point `60.5`, expected u32",
       {26},
       ""},
      {"days ahead negative",
       R"({"radar":{"daysAhead":-1}})",
       "invalid value: integer `-1`, expected u32",
       {24},
       ""},
      {"calendars as one string",
       R"({"radar":{"calendars":"Work"}})",
       "invalid type: string \"Work\", expected a sequence",
       {28},
       ""},
      {"radar key in other case",
       R"({"radar":{"DaysAhead":1}})",
       "unknown field `DaysAhead`, expected one of `enabled`, `calendars`, `reminderLists`, "
       "`includeReminders`, `daysAhead`, `overdueDaysBack`, `keywords`, `dueAlerts`, `alertTime`",
       {21, 22},
       ""},
      {"idle instead of idleMinutes",
       R"({"awayDetection":{"idle":5}})",
       "unknown field `idle`, expected `enabled` or `idleMinutes`",
       {24, 25},
       ""},
      {"idle minutes as text",
       R"({"awayDetection":{"idleMinutes":"5"}})",
       "invalid type: string \"5\", expected u32",
       {35},
       ""},
      {"movement nudges of five positions",
       R"({"movementNudges":[true,30,"09:00","18:00",1]})",
       "trailing characters",
       {44},
       "invalid length 5, expected fewer elements in array"},
      {"countdown items not a list",
       R"({"extraCountdowns":{"items":{}}})",
       "invalid type: map, expected a sequence",
       {28, 29},
       ""},
      {"countdown item too short",
       R"({"extraCountdowns":{"items":[["a","b","c"]]}})",
       "invalid length 3, expected struct ExtraCountdown with 4 elements",
       {42},
       ""},
      {"features as a number", "7", "invalid type: integer `7`, expected struct Features", {1}, ""},
  };
  // Every case must fail on both paths; only the text path is checked for a position.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [from_text, from_value] = read_both<Features>(c.text);
    ASSERT_FALSE(from_text.ok());
    EXPECT_TRUE(is_read_error(from_text.error(), c.text_message, 1, c.columns));
    ASSERT_FALSE(from_value.ok());
    // An empty value_message means the value path must give exactly the text-path message, with no
    // position attached.
    EXPECT_EQ(from_value.error(), c.value_message.empty() ? c.text_message : c.value_message);
  }
}

// Sets non-default keywords, nudges and one countdown item so that lists, nested objects and the
// items array all appear in the output.
TEST(FeatureRecordsJson, WritesEveryKeyAndReadsBack) {
  Features features = default_features();
  features.radar.keywords = {"exam", "due"};
  features.movement_nudges.enabled = true;
  features.extra_countdowns.items = {{"trip", "Trip", "2026-01-01", "2026-02-01"}};
  const std::string compact = json::to_compact(features);
  // Every key is written, even at its default or as an empty string, and in declaration order, not
  // alphabetical order.
  EXPECT_EQ(
      compact,
      R"({"countdown":true,"habits":true,"focus":true,"sleep":true,)"
      R"("radar":{"enabled":true,"calendars":[],"reminderLists":[],"includeReminders":true,)"
      R"("daysAhead":60,"overdueDaysBack":14,"keywords":["exam","due"],"dueAlerts":true,)"
      R"("alertTime":"09:00"},"roomBeforeEvent":{"enabled":true},)"
      R"("hourlyChime":{"enabled":false,"quietStart":"22:00","quietEnd":"08:00","sound":true},)"
      R"("checkIns":{"enabled":true,"morningTime":"08:00","eveningTime":"20:00"},)"
      R"("streakSaver":{"enabled":true,"minutesBeforeBed":90},)"
      R"("autoCycle":{"enabled":false,"longBreakEvery":4},)"
      R"("focusShortcuts":{"enabled":true,"onStart":"","onEnd":""},)"
      R"("awayDetection":{"enabled":true,"idleMinutes":5},)"
      R"("movementNudges":{"enabled":true,"intervalMinutes":50,"activeStart":"09:00","activeEnd":"18:00"},)"
      R"("insights":{"enabled":true},"exportHistory":{"enabled":true},"commandPalette":{"enabled":true},)"
      R"("extraCountdowns":{"enabled":true,"items":[{"id":"trip","title":"Trip","startDate":"2026-01-01","endDate":"2026-02-01"}]}})");
  // Both the compact and the pretty form must read back equal to the record that was written.
  for (const std::string& text : {compact, json::to_pretty(features)}) {
    const Result<Features> back = json::from_text<Features>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, features);
  }
}

}  // namespace
}  // namespace tolvik
