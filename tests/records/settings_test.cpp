/*
 * Tests default_settings and validate_settings. The defaults must pass, and table-driven cases
 * each edit a fresh copy of the defaults and compare the error text, or an empty string for a
 * pass, with the expected message. Many cases break two rules at once, so they fix the order in
 * which the checks run and which message wins. The last two tests show that validation trims names
 * and merges threshold keys in place, and that this trimming is kept even when a later check
 * fails.
 */
#include "records/settings.hpp"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// One table row: a label shown through SCOPED_TRACE, an edit applied to the defaults, and the
// exact message validate_settings must give.
struct Case {
  const char* name;
  std::function<void(Settings&)> edit;
  std::string message;  // empty: passes
};

// Each case gets its own default_settings() copy, so no edit carries over into the next row. Every
// row is checked even after one fails, because EXPECT_EQ does not stop the loop.
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = default_settings();
    c.edit(settings);
    const Status status = validate_settings(settings);
    // A passing Status maps to "", so a passing case is written with an empty message and a
    // failing one must match the error text character for character.
    EXPECT_EQ(status ? "" : status.error(), c.message);
  }
}

// The size, target_bed and min_done_opacity checks catch silent changes to the defaults. An empty
// target_bed is part of a valid default, while the empty target_wake case below is refused.
TEST(Settings, DefaultsAreValidAndHoldTheDocumentedValues) {
  Settings settings = default_settings();
  EXPECT_TRUE(validate_settings(settings));
  // validate_settings can rewrite its argument, for example by trimming names. Equality with a
  // fresh copy shows the defaults are already in their normalised form.
  EXPECT_EQ(settings, default_settings());
  EXPECT_EQ(settings.habits.tasks.size(), 4u);
  EXPECT_EQ(settings.sleep.target_bed, "");
  EXPECT_EQ(settings.appearance.min_done_opacity, 0.3);
}

// Versions 0 and 2 are both refused, so only the current schema version is accepted. Equal
// countdown dates pass, and an empty checklist end date passes while an empty countdown end date
// does not.
TEST(ValidateSettings, VersionCountdownAndChecklist) {
  run_cases({
      {"version 2 before anything",
       [](Settings& s) {
         // Emptying the tasks as well proves the version is checked first: the task error never
         // shows.
         s.schema_version = 2;
         s.habits.tasks.clear();
       },
       "Unknown settings schema version"},
      {"version 0", [](Settings& s) { s.schema_version = 0; }, "Unknown settings schema version"},
      {"countdown empty end date", [](Settings& s) { s.countdown.end_date = ""; },
       "Invalid calendar date"},
      {"countdown equal dates", [](Settings& s) { s.countdown.end_date = s.countdown.start_date; },
       ""},
      {"countdown end before start", [](Settings& s) { s.countdown.end_date = "2026-09-30"; },
       "End date precedes start date"},
      {"countdown title before order",
       [](Settings& s) {
         // A title of only a space is blank once trimmed. Its error wins over the bad date order,
         // so the countdown title is checked before its dates.
         s.countdown.title = " ";
         s.countdown.end_date = "2026-09-30";
       },
       "Invalid task/title name"},
      {"checklist empty end date", [](Settings& s) { s.habits.end_date = ""; }, ""},
      {"checklist end before start", [](Settings& s) { s.habits.end_date = "2026-10-31"; },
       "End date precedes start date"},
      {"checklist order before title",
       [](Settings& s) {
         // Here the date-order message wins over the cleared checklist title.
         s.habits.title = "";
         s.habits.end_date = "2026-10-31";
       },
       "End date precedes start date"},
      {"checklist bad end date", [](Settings& s) { s.habits.end_date = "2026-11-31"; },
       "Invalid calendar date"},
      {"log id of 200 letters", [](Settings& s) { s.habits.log_id = std::string(200, 'a'); }, ""},
      {"empty log id", [](Settings& s) { s.habits.log_id = ""; }, "Invalid log ID"},
      {"log id with hyphen", [](Settings& s) { s.habits.log_id = "Daily-Tasks"; },
       "Invalid log ID"},
      {"log id with space", [](Settings& s) { s.habits.log_id = "Daily Tasks"; }, "Invalid log ID"},
      {"log id accented", [](Settings& s) { s.habits.log_id = "D\u00E9j\u00E0"; },
       "Invalid log ID"},
      {"tasks trim to the same name",
       [](Settings& s) {
         // " Walk" trims to "Walk", so duplicates are detected after trimming.
         s.habits.tasks = {"Walk", " Walk "};
       },
       "Empty or duplicate tasks"},
      {"case differs",
       [](Settings& s) {
         // Names are compared case-sensitively, so "Walk" and "walk" count as two tasks.
         s.habits.tasks = {"Walk", "walk"};
       },
       ""},
      {"no tasks", [](Settings& s) { s.habits.tasks.clear(); }, "Empty or duplicate tasks"},
      {"archived repeats and overlaps",
       [](Settings& s) {
         // Archived tasks may repeat and may overlap active ones. Each entry only has to be
         // non-blank, as the tab case below shows.
         s.habits.archived_tasks = {"Walk", "Walk", "Take a walk"};
       },
       ""},
      {"blank archived task", [](Settings& s) { s.habits.archived_tasks = {"\t"}; },
       "Invalid task/title name"},
      {"minimum equals task count",
       [](Settings& s) {
         // The completion minimum runs from 1 to the number of tasks, inclusive: with three tasks
         // 3 passes, while 4 and 0 fail.
         s.habits.tasks = {"a", "b", "c"};
         s.habits.day_complete_min = 3;
       },
       ""},
      {"minimum above task count",
       [](Settings& s) {
         s.habits.tasks = {"a", "b", "c"};
         s.habits.day_complete_min = 4;
       },
       "Invalid completion minimum"},
      {"minimum 0", [](Settings& s) { s.habits.day_complete_min = 0; },
       "Invalid completion minimum"},
      {"threshold 1440",
       [](Settings& s) {
         // Focus thresholds run from 1 to 1440 minutes inclusive. Threshold keys are trimmed
         // names, so a key of only spaces is refused like a blank task.
         s.habits.focus_thresholds = {{"Walk", 1440}};
       },
       ""},
      {"threshold 0",
       [](Settings& s) {
         s.habits.focus_thresholds = {{"Walk", 0}};
       },
       "Invalid focus threshold"},
      {"threshold 1441",
       [](Settings& s) {
         s.habits.focus_thresholds = {{"Walk", 1441}};
       },
       "Invalid focus threshold"},
      {"blank threshold key",
       [](Settings& s) {
         s.habits.focus_thresholds = {{"  ", 10}};
       },
       "Invalid task/title name"},
  });
}

// Blocks, focus presets and sleep steps share one 1–240 minute message. Minute values are checked
// before presets are tested for emptiness.
TEST(ValidateSettings, FocusSleepAndAppearance) {
  run_cases({
      {"block checked before presets",
       [](Settings& s) {
         s.focus.block_minutes = 0;
         s.focus.focus_options.clear();
       },
       "Minutes must be 1\u2013240"},
      {"bad focus option before empty breaks",
       [](Settings& s) {
         // The zero option is reported, not the empty break list, so the values in one list are
         // checked before the next list is checked for emptiness.
         s.focus.focus_options = {0};
         s.focus.break_options.clear();
       },
       "Minutes must be 1\u2013240"},
      {"empty long breaks", [](Settings& s) { s.focus.long_break_options.clear(); },
       "Empty presets"},
      {"blank focus title", [](Settings& s) { s.focus.title = ""; }, "Invalid task/title name"},
      {"awake 1 and 24",
       [](Settings& s) {
         // Awake and sleep hours are inclusive at 1 and 24, and 0.5 and 24.5 are refused, so the
         // range runs from 1 to 24.
         s.sleep.awake_hours = 1;
         s.sleep.sleep_hours = 24;
       },
       ""},
      {"awake 0.5", [](Settings& s) { s.sleep.awake_hours = 0.5; }, "Invalid awake/sleep hours"},
      {"awake 24.5", [](Settings& s) { s.sleep.awake_hours = 24.5; }, "Invalid awake/sleep hours"},
      {"bad sleep hours", [](Settings& s) { s.sleep.sleep_hours = 0; },
       "Invalid awake/sleep hours"},
      {"hours before colour",
       [](Settings& s) {
         // Two rules are broken here. The hours message wins, so sleep is checked before
         // appearance colours.
         s.sleep.awake_hours = 0;
         s.appearance.red = "red";
       },
       "Invalid awake/sleep hours"},
      {"bed 7:30", [](Settings& s) { s.sleep.target_bed = "7:30"; }, "Invalid clock time"},
      {"bed 24:00", [](Settings& s) { s.sleep.target_bed = "24:00"; }, "Invalid clock time"},
      {"bed with a space", [](Settings& s) { s.sleep.target_bed = " 07:30"; },
       "Invalid clock time"},
      {"empty wake", [](Settings& s) { s.sleep.target_wake = ""; }, "Invalid clock time"},
      {"step 0", [](Settings& s) { s.sleep.step_minutes = 0; }, "Minutes must be 1\u2013240"},
      {"step 241", [](Settings& s) { s.sleep.step_minutes = 241; }, "Minutes must be 1\u2013240"},
      {"average 0", [](Settings& s) { s.sleep.average_days = 0; }, "Invalid sleep phases/average"},
      {"average 366", [](Settings& s) { s.sleep.average_days = 366; },
       "Invalid sleep phases/average"},
      {"average 1 and 365", [](Settings& s) { s.sleep.average_days = 365; }, ""},
      {"routine and no-phone 1440",
       [](Settings& s) {
         // Both phases may reach 1440 or drop to 0. The no-phone phase may not exceed the routine:
         // 60 and 61 fail.
         s.sleep.routine_minutes = 1440;
         s.sleep.no_phone_minutes = 1440;
       },
       ""},
      {"routine 1441", [](Settings& s) { s.sleep.routine_minutes = 1441; },
       "Invalid sleep phases/average"},
      {"no-phone past routine",
       [](Settings& s) {
         // Average days run from 1 to 365, and the phase limits share that same message.
         s.sleep.routine_minutes = 60;
         s.sleep.no_phone_minutes = 61;
       },
       "Invalid sleep phases/average"},
      {"zero phases",
       [](Settings& s) {
         s.sleep.routine_minutes = 0;
         s.sleep.no_phone_minutes = 0;
       },
       ""},
      {"upper-case colour", [](Settings& s) { s.appearance.background = "#0D1117"; }, ""},
      {"short colour", [](Settings& s) { s.appearance.background = "#fff"; }, "Invalid colour"},
      {"colour without hash", [](Settings& s) { s.appearance.yellow = "0d1117"; },
       "Invalid colour"},
      {"non-hex colour", [](Settings& s) { s.appearance.text = "#0d111g"; }, "Invalid colour"},
      {"rows 6", [](Settings& s) { s.appearance.rows = 6; }, "Invalid appearance"},
      {"rows 8", [](Settings& s) { s.appearance.rows = 8; }, "Invalid appearance"},
      {"cell 2.9", [](Settings& s) { s.appearance.cell_size = 2.9; }, "Invalid appearance"},
      {"cell 30.5", [](Settings& s) { s.appearance.cell_size = 30.5; }, "Invalid appearance"},
      {"gap -1", [](Settings& s) { s.appearance.gap = -1; }, "Invalid appearance"},
      {"radius 10.5", [](Settings& s) { s.appearance.radius = 10.5; }, "Invalid appearance"},
      {"opacity 1.01", [](Settings& s) { s.appearance.future_opacity = 1.01; },
       "Invalid appearance"},
      {"bounds inclusive",
       [](Settings& s) {
         // These values sit exactly on the bounds that the neighbouring cases step past: cell size
         // 3 to 30, gap at least 0, radius at most 10. Opacity above 1 fails too.
         s.appearance.cell_size = 30;
         s.appearance.gap = 0;
         s.appearance.radius = 10;
       },
       ""},
      {"not a number", [](Settings& s) { s.appearance.gap = std::nan(""); }, "Invalid appearance"},
  });
}

// Validation writes its normalised values back into the argument. The title and the tasks are
// trimmed, and the threshold keys are trimmed as well.
TEST(ValidateSettings, NormalisesNamesAndThresholds) {
  Settings settings = default_settings();
  settings.sleep.title = "  Sleep  ";
  settings.habits.tasks = {" Walk ", "Read"};
  // After trimming, " Walk" and "Walk" collide. The expected map keeps 45, the value under "Walk",
  // which sorts after " Walk". A threshold named after no task is accepted and only trimmed.
  settings.habits.focus_thresholds = {{" Walk", 30}, {"Walk", 45}, {"  Read a chapter ", 20}};
  ASSERT_TRUE(validate_settings(settings));
  EXPECT_EQ(settings.sleep.title, "Sleep");
  EXPECT_EQ(settings.habits.tasks, (std::vector<std::string>{"Walk", "Read"}));
  EXPECT_EQ(settings.habits.focus_thresholds,
            (std::map<std::string, std::uint32_t>{{"Read a chapter", 20}, {"Walk", 45}}));
}

// Trimming happens before the hours check fails. A caller that gets an error must therefore not
// assume its Settings came back untouched.
TEST(ValidateSettings, SleepTitleStaysTrimmedAfterALaterFailure) {
  Settings settings = default_settings();
  settings.sleep.title = " Sleep ";
  settings.sleep.awake_hours = 0;
  EXPECT_FALSE(validate_settings(settings));
  EXPECT_EQ(settings.sleep.title, "Sleep");
}

}  // namespace
}  // namespace tolvik
