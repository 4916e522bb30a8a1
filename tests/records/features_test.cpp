/*
 * Tests the Features record: its defaults, the order and messages of validate_features, the
 * in-place trimming that check does, and feature_enabled looked up by JSON key. Each check case
 * starts from default_features, applies one change and expects either success or exactly one
 * message. Cases that break two things show which check runs first. Range and format checks apply
 * even to features that are switched off.
 */
#include "records/features.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

// Concatenates piece times times; zero times gives an empty string. Used to build strings whose
// length in characters differs from their length in bytes.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// count copies of the same name. Repeated names are allowed, as the "same calendar twice" case
// shows.
std::vector<std::string> names(std::size_t count, const std::string& name = "Work") {
  return std::vector<std::string>(count, name);
}

TEST(Features, Defaults) {
  const Features f = default_features();
  EXPECT_TRUE(f.countdown && f.habits && f.focus && f.sleep);
  // Positional order: enabled, calendars, reminder lists, include reminders, days ahead 60,
  // overdue days back 14, keywords, due alerts, alert time.
  EXPECT_EQ(f.radar, (RadarConfig{true, {}, {}, true, 60, 14, {}, true, "09:00"}));
  EXPECT_EQ(f.hourly_chime, (HourlyChimeConfig{false, "22:00", "08:00", true}));
  EXPECT_EQ(f.check_ins, (CheckInsConfig{true, "08:00", "20:00"}));
  EXPECT_EQ(f.streak_saver, (StreakSaverConfig{true, 90}));
  EXPECT_EQ(f.auto_cycle, (AutoCycleConfig{false, 4}));
  EXPECT_EQ(f.focus_shortcuts, (FocusShortcutsConfig{true, "", ""}));
  EXPECT_EQ(f.away_detection, (AwayDetectionConfig{true, 5}));
  EXPECT_EQ(f.movement_nudges, (MovementNudgesConfig{false, 50, "09:00", "18:00"}));
  EXPECT_EQ(f.extra_countdowns, (ExtraCountdownsConfig{true, {}}));
  for (const Toggle& t : {f.room_before_event, f.insights, f.export_history, f.command_palette}) {
    EXPECT_TRUE(t.enabled);
  }
  // validate_features takes a mutable record because it may trim names, so a copy of the const
  // defaults is passed.
  Features copy = f;
  EXPECT_TRUE(validate_features(copy).ok());
}

TEST(Features, CheckMessagesInWalkOrder) {
  struct Case {
    const char* name;
    std::function<void(Features&)> change;
    const char* message;  // nullptr: passes
  } cases[] = {
      {"100 calendars", [](Features& f) { f.radar.calendars = names(100); }, nullptr},
      {"101 calendars, first one empty, counted first",
       [](Features& f) {
         f.radar.calendars = names(101);
         // The empty first name would fail the name check, yet the count message wins, so the list
         // size is checked before any name in it.
         f.radar.calendars[0] = "";
       },
       "Radar: at most 100 calendars"},
      {"calendar of only spaces",
       [](Features& f) {
         // A name of only spaces is empty once trimmed, and it fails even though the first name is
         // fine.
         f.radar.calendars = {"Work", "  "};
       },
       "Invalid task/title name"},
      {"the same calendar twice",
       [](Features& f) {
         f.radar.calendars = {"Work", "Work"};
       },
       nullptr},
      {"101 reminder lists", [](Features& f) { f.radar.reminder_lists = names(101); },
       "Radar: at most 100 reminder lists"},
      {"empty reminder list name", [](Features& f) { f.radar.reminder_lists = {""}; },
       "Invalid task/title name"},
      {"101 keywords beat days ahead 0",
       [](Features& f) {
         f.radar.keywords = names(101);
         // Keywords are checked before days ahead, so the 0, which is out of range, is never
         // reached.
         f.radar.days_ahead = 0;
       },
       "Radar: at most 100 keywords"},
      {"keyword of 121 characters", [](Features& f) { f.radar.keywords = {repeat("k", 121)}; },
       "Invalid task/title name"},
      {"days ahead 1", [](Features& f) { f.radar.days_ahead = 1; }, nullptr},
      {"days ahead 365", [](Features& f) { f.radar.days_ahead = 365; }, nullptr},
      {"days ahead 0 with the radar off",
       [](Features& f) {
         // Range is enforced although the radar is off.
         f.radar.enabled = false;
         f.radar.days_ahead = 0;
       },
       "Radar: days ahead must be 1\u2013365"},
      {"days ahead 366", [](Features& f) { f.radar.days_ahead = 366; },
       "Radar: days ahead must be 1\u2013365"},
      {"overdue days back 90", [](Features& f) { f.radar.overdue_days_back = 90; }, nullptr},
      {"overdue days back 91", [](Features& f) { f.radar.overdue_days_back = 91; },
       "Radar: overdue days back must be 0\u201390"},
      {"alert time 23:59", [](Features& f) { f.radar.alert_time = "23:59"; }, nullptr},
      {"alert time 9:00 with alerts off, beats bad quiet hours",
       [](Features& f) {
         f.radar.due_alerts = false;
         f.radar.alert_time = "9:00";
         // Alert time is checked before the chime's quiet hours, and its HH:MM form needs a
         // two-digit hour even when due alerts are off ("9:00" fails, "23:59" passes).
         f.hourly_chime.quiet_start = "";
       },
       "Radar: alert time must be HH:MM"},
      {"alert time empty", [](Features& f) { f.radar.alert_time = ""; },
       "Radar: alert time must be HH:MM"},
      {"equal quiet hours", [](Features& f) { f.hourly_chime.quiet_end = "22:00"; }, nullptr},
      {"empty quiet end with the chime off", [](Features& f) { f.hourly_chime.quiet_end = ""; },
       "Hourly chime: quiet hours must be HH:MM"},
      {"morning check-in empty", [](Features& f) { f.check_ins.morning_time = ""; }, nullptr},
      {"morning check-in 8:00 beats long break every 1",
       [](Features& f) {
         f.check_ins.morning_time = "8:00";
         // Check-ins are checked before auto-cycle, whose range is 2–12.
         f.auto_cycle.long_break_every = 1;
       },
       "Check-ins: times must be HH:MM or empty"},
      {"evening check-in with a space", [](Features& f) { f.check_ins.evening_time = " 20:00"; },
       "Check-ins: times must be HH:MM or empty"},
      {"minutes before bed 720", [](Features& f) { f.streak_saver.minutes_before_bed = 720; },
       nullptr},
      {"minutes before bed 721", [](Features& f) { f.streak_saver.minutes_before_bed = 721; },
       "Streak saver: minutes before bed must be 0\u2013720"},
      {"long break every 13", [](Features& f) { f.auto_cycle.long_break_every = 13; },
       "Auto-cycle: long break every must be 2\u201312"},
      {"shortcut of 120 characters above U+FFFF counted twice",
       [](Features& f) { f.focus_shortcuts.on_start = repeat("\U0001F600", 60); }, nullptr},
      {"shortcut of 61 characters above U+FFFF",
       [](Features& f) { f.focus_shortcuts.on_start = repeat("\U0001F600", 61); },
       "Shortcut names can be at most 120 characters"},
      {"shortcut of 120 accented letters",
       [](Features& f) { f.focus_shortcuts.on_end = repeat("\u00e9", 120); }, nullptr},
      {"shortcut holding NUL beats idle minutes 0",
       [](Features& f) {
         // An embedded NUL fails with the shortcut-length message, and shortcuts are checked
         // before away detection.
         f.focus_shortcuts.on_end = std::string("a\0b", 3);
         f.away_detection.idle_minutes = 0;
       },
       "Shortcut names can be at most 120 characters"},
      {"idle minutes 0 beats bad active hours",
       [](Features& f) {
         f.away_detection.idle_minutes = 0;
         // Away detection comes before movement nudges, so the "24:00" active start is never
         // reached.
         f.movement_nudges.active_start = "24:00";
       },
       "Away detection: idle minutes must be 1\u201360"},
      {"idle minutes 61", [](Features& f) { f.away_detection.idle_minutes = 61; },
       "Away detection: idle minutes must be 1\u201360"},
      {"interval 5 with nudges off", [](Features& f) { f.movement_nudges.interval_minutes = 5; },
       "Movement nudges: interval must be 10\u2013240 minutes"},
      {"interval 241", [](Features& f) { f.movement_nudges.interval_minutes = 241; },
       "Movement nudges: interval must be 10\u2013240 minutes"},
      {"active hours across midnight",
       [](Features& f) {
         // Active hours that wrap past midnight are accepted.
         f.movement_nudges.active_start = "22:00";
         f.movement_nudges.active_end = "06:00";
       },
       nullptr},
      {"active end 09.00", [](Features& f) { f.movement_nudges.active_end = "09.00"; },
       "Movement nudges: active hours must be HH:MM"},
      {"13 countdowns with the feature off",
       [](Features& f) {
         // Thirteen items exceed the limit of 12 even with the feature off.
         f.extra_countdowns.enabled = false;
         for (int i = 0; i < 13; ++i) {
           f.extra_countdowns.items.push_back(
               {"c" + std::to_string(i), "T" + std::to_string(i), "2024-01-01", "2024-02-01"});
         }
       },
       "At most 12 extra countdowns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Features features = default_features();
    c.change(features);
    const Status status = validate_features(features);
    // Compares the first error text, or an empty string on success, with the expected message.
    EXPECT_EQ(status.ok() ? std::string() : status.error(), c.message ? c.message : "");
  }
}

// Names are trimmed in place, in walk order, until the first failure; names after it stay as they
// were.
TEST(Features, NamesAreTrimmedUpToTheFailure) {
  Features f = default_features();
  f.radar.calendars = {"  Work ", "Home\t"};
  f.radar.keywords = {" exam ", "", " due "};
  f.focus_shortcuts.on_start = " Start ";
  const Status status = validate_features(f);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Invalid task/title name");
  // Both calendars come before the failing keyword, so both are trimmed, including the tab.
  EXPECT_EQ(f.radar.calendars, (std::vector<std::string>{"Work", "Home"}));
  // " exam " is trimmed, "" fails, and " due " comes after the failure, so it keeps its spaces.
  EXPECT_EQ(f.radar.keywords, (std::vector<std::string>{"exam", "", " due "}));
  EXPECT_EQ(f.focus_shortcuts.on_start, " Start ") << "shortcut names are never trimmed";
}

// feature_enabled is not just each record's own flag. With off, roomBeforeEvent, autoCycle,
// focusShortcuts and awayDetection read false although their own flags are on, while
// exportHistory, commandPalette and extraCountdowns read true with their flags off. Keys match
// exactly: a different case, a trailing space or an empty key gives false.
TEST(Features, FeatureEnabled) {
  Features on = default_features();
  on.hourly_chime.enabled = on.auto_cycle.enabled = on.movement_nudges.enabled = true;
  Features off = on;
  off.focus = false;
  off.radar.enabled = false;
  off.room_before_event.enabled = true;
  off.focus_shortcuts.enabled = false;
  off.export_history.enabled = off.command_palette.enabled = off.extra_countdowns.enabled = false;
  off.insights.enabled = false;
  struct Case {
    const char* key;
    bool with_on, with_off;
  } cases[] = {
      {"countdown", true, true},       {"habits", true, true},
      {"focus", true, false},          {"sleep", true, true},
      {"radar", true, false},          {"roomBeforeEvent", true, false},
      {"hourlyChime", true, true},     {"checkIns", true, true},
      {"streakSaver", true, true},     {"autoCycle", true, false},
      {"focusShortcuts", true, false}, {"awayDetection", true, false},
      {"movementNudges", true, true},  {"insights", true, false},
      {"exportHistory", true, true},   {"commandPalette", true, true},
      {"extraCountdowns", true, true}, {"Countdown", false, false},
      {"countdown ", false, false},    {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(feature_enabled(on, c.key), c.with_on);
    EXPECT_EQ(feature_enabled(off, c.key), c.with_off);
  }
  Features focus_on_shortcuts_off = default_features();
  focus_on_shortcuts_off.focus_shortcuts.enabled = false;
  // With focus on, "focusShortcuts" reads true even though its own flag is off.
  EXPECT_TRUE(feature_enabled(focus_on_shortcuts_off, "focusShortcuts"));
}

}  // namespace
}  // namespace tolvik
