/*
 * Tests the habit-streak functions. current_streak is checked against a JSON table shared with the
 * page, and count_done_tasks on exact log entries. schedule_streak_saver is checked as it plans a
 * "Streak at risk" nudge before bed when today's ticks would end a streak. The scheduler cases
 * start from reminder_snapshot with three complete days and one task done today. Each case patches
 * one detail, and the rendered lines are compared across several time zones.
 */
#include "features/streak/streak_saver.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "features/clock/clock.hpp"
#include "support/reminder_snapshot.hpp"
#include "support/zones.hpp"

namespace tolvik {
namespace {

using testing::day_of;
using testing::line;
using testing::local_ms;
using testing::reminder_snapshot;
using testing::zone;

// The table the page's habit statistics are tested against as well.
TEST(CurrentStreak, AgreesWithThePageOnTheSharedCases) {
  // The table's folder comes from TOLVIK_TEST_DATA; when that is unset the test fails rather than
  // skips.
  const char* root = std::getenv("TOLVIK_TEST_DATA");
  ASSERT_NE(root, nullptr);
  std::ifstream in(std::string(root) + "/fixtures/streaks.json");
  const nlohmann::json table = nlohmann::json::parse(in);
  ASSERT_GT(table["cases"].size(), 0u);
  // Each case's fields are copied into HabitSettings and the log, and the case name is streamed
  // with each failure.
  for (const auto& c : table["cases"]) {
    HabitSettings habits;
    habits.start_date = c["startDate"];
    habits.end_date = c["endDate"];
    habits.tasks = c["tasks"].get<std::vector<std::string>>();
    habits.day_complete_min = c["dayCompleteMin"];
    const auto log = c["log"].get<DailyLogFile::Entries>();
    const auto today = read_local_date(c["today"].get<std::string>());
    ASSERT_TRUE(today) << c["name"];
    EXPECT_EQ(current_streak(log, habits, *today), c["streak"].get<std::uint64_t>()) << c["name"];
  }
}

TEST(CountDoneTasks, CountsExactTaskEntries) {
  // Only whole entries equal to a task count, and repeats count each time. "A" twice plus "B"
  // gives 3, while the subtask entry and "Gone" add nothing. A day with no entries gives 0.
  const DailyLogFile::Entries log = {{"2026-04-01", {"A", "A", "B \u203A x", "Gone", "B"}}};
  EXPECT_EQ(count_done_tasks(log, {"A", "B"}, "2026-04-01"), 3u);
  EXPECT_EQ(count_done_tasks(log, {"A", "B"}, "2026-04-02"), 0u);
}

TEST(StreakSaver, WarnsBeforeBedWhenTheStreakWouldEnd) {
  struct Case {
    const char* name;
    const char* zone;
    int hour, minute, second, ms;
    std::function<void(Snapshot&)> patch;
    std::vector<std::string> lines;
  };
  // The expected body for the base case: a 3-day streak with a threshold of 3 and one task done
  // today, so 2 are left.
  const std::string kRisk =
      "Streak at risk | Your 3-day streak ends tonight \u00B7 2 tasks left | 2026-06-10";
  // 21:30 is the 23:00 bed target minus the default lead, as the zero-lead case shows. The notice
  // is planned only while now is before it: one millisecond earlier plans it, and its exact time
  // plans nothing. Nothing is planned when yesterday fell short, when today already reached three,
  // or when the streak starts today. Nothing is planned past the end date, or with an unreadable
  // start date.
  const Case cases[] = {
      {"one of three done today after three full days",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot&) {},
       {"streakSaver:2026-06-10T21:30+02:00 | " + kRisk}},
      {"a millisecond before the notice",
       "Europe/Berlin",
       21,
       29,
       59,
       999,
       [](Snapshot&) {},
       {"streakSaver:2026-06-10T21:30+02:00 | " + kRisk}},
      {"at the notice's time", "Europe/Berlin", 21, 30, 0, 0, [](Snapshot&) {}, {}},
      {"yesterday below the minimum",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) {
         s.daily_log["2026-06-09"] = {"A", "B"};
       },
       {}},
      {"today reached the minimum",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) {
         s.daily_log["2026-06-10"] = {"A", "B", "C"};
       },
       {}},
      {"a task ticked twice counts twice",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) {
         // A repeated tick counts twice, leaving one task.
         s.daily_log["2026-06-10"] = {"A", "A"};
       },
       {"streakSaver:2026-06-10T21:30+02:00 | Streak at risk | Your 3-day streak ends tonight "
        "\u00B7 1 task left | 2026-06-10"}},
      {"ticked subtasks do not count their task",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) {
         // Subtask entries do not count toward their task, so only "B" counts.
         s.daily_log["2026-06-10"] = {"A", "B \u203A x", "C \u203A y"};
       },
       {"streakSaver:2026-06-10T21:30+02:00 | " + kRisk}},
      {"today is the start date",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) { s.settings.habits.start_date = "2026-06-10"; },
       {}},
      {"today after the end date",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) { s.settings.habits.end_date = "2026-06-09"; },
       {}},
      {"an unreadable start date",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) { s.settings.habits.start_date = "2026-6-07"; },
       {}},
      {"no minutes before bed: at the bed target",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) { s.preferences.features.streak_saver.minutes_before_bed = 0; },
       {"streakSaver:2026-06-10T23:00+02:00 | " + kRisk}},
      {"the sleep module off still plans from the sleep settings",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) { s.preferences.features.sleep = false; },
       {"streakSaver:2026-06-10T21:30+02:00 | " + kRisk}},
      {"the habits module off",
       "Europe/Berlin",
       12,
       0,
       0,
       0,
       [](Snapshot& s) { s.preferences.features.habits = false; },
       {}},
      {"after midnight the day at risk is still yesterday's wake day",
       "Europe/Berlin",
       0,
       30,
       0,
       0,
       [](Snapshot& s) {
         s.settings.sleep.target_wake = "09:00";  // bed at 01:00
         // With a 15-minute lead before the 01:00 bed, the notice falls at 00:45 on the next
         // calendar day, while the day at risk stays the wake day.
         s.preferences.features.streak_saver.minutes_before_bed = 15;
         s.sleep.wakes["2026-06-10"] = 9 * 60;
       },
       {"streakSaver:2026-06-11T00:45+02:00 | " + kRisk}},
      {"New York",
       "America/New_York",
       12,
       0,
       0,
       0,
       [](Snapshot&) {},
       {"streakSaver:2026-06-10T21:30-04:00 | " + kRisk}},
      {"Kolkata",
       "Asia/Kolkata",
       12,
       0,
       0,
       0,
       [](Snapshot&) {},
       {"streakSaver:2026-06-10T21:30+05:30 | " + kRisk}},
      {"Kathmandu",
       "Asia/Kathmandu",
       12,
       0,
       0,
       0,
       [](Snapshot&) {},
       {"streakSaver:2026-06-10T21:30+05:45 | " + kRisk}},
  };
  for (const Case& c : cases) {
    Snapshot s = reminder_snapshot();
    s.settings.habits.start_date = "2026-06-07";
    s.settings.habits.day_complete_min = 3;
    for (const char* day : {"2026-06-07", "2026-06-08", "2026-06-09"}) {
      s.daily_log[day] = {"A", "B", "C"};
    }
    s.daily_log["2026-06-10"] = {"B"};
    // Each case patches the shared base, so a case changes one detail only.
    c.patch(s);
    const auto& z = zone(c.zone);
    // A case at hour zero is placed on the following calendar day, just after the midnight that
    // ends the wake day.
    const std::int64_t now =
        local_ms(z, day_of(2026, 6, c.hour == 0 ? 11 : 10), c.hour, c.minute, c.second) + c.ms;
    std::vector<std::string> lines;
    for (const Nudge& n : schedule_streak_saver(s, now, z)) lines.push_back(line(n));
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// With a 1-day streak from a single tick yesterday, the notice lands exactly on 21:30 in
// Kathmandu's 45-minute offset, and the body counts one day.
TEST(StreakSaver, NoticeInstantIsBedMinusTheLead) {
  Snapshot s = reminder_snapshot();
  s.settings.habits.start_date = "2026-06-09";
  s.daily_log["2026-06-09"] = {"A"};
  const auto& kathmandu = zone("Asia/Kathmandu");
  const auto planned =
      schedule_streak_saver(s, local_ms(kathmandu, day_of(2026, 6, 10), 8, 0), kathmandu);
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0].at, local_ms(kathmandu, day_of(2026, 6, 10), 21, 30));
  EXPECT_EQ(planned[0].feature, "streakSaver");
  EXPECT_EQ(planned[0].body, "Your 1-day streak ends tonight \u00B7 1 task left");
}

}  // namespace
}  // namespace tolvik
