/*
 * Checks which morning and evening check-ins schedule_check_ins plans from a given local "now",
 * and what each one says. The table-driven test starts every case from reminder_snapshot with the
 * countdown off, applies the case's patch, and turns a local wall time in the case's zone into the
 * "now" argument. It then compares the rendered nudges, in order, against the expected lines. The
 * expectations show that only times after now on today and tomorrow are planned. They also show
 * that bodies count the open tasks and the days left on the countdown. The second test covers a
 * morning time that falls in Berlin's spring-forward gap.
 */
#include "features/nudges/check_ins.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/reminder_snapshot.hpp"
#include "support/zones.hpp"

namespace tolvik {
namespace {

using testing::day_of;
using testing::line;
using testing::local_ms;
using testing::reminder_snapshot;
using testing::zone;

TEST(CheckIns, PlansMorningAndEveningOfThreeDays) {
  struct Case {
    const char* name;
    const char* zone;
    int hour, minute;  // now on 2026-06-10, or on 2026-03-07 in New York
    std::function<void(Snapshot&)> patch;
    std::vector<std::string> lines;
  };
  // Clearing evening_time leaves only morning check-ins, which keeps the expected lists of the
  // countdown and edge-time cases short.
  const auto no_evening = [](Snapshot& s) { s.preferences.features.check_ins.evening_time = ""; };
  // Each expected line is id | title | body | detail as rendered by line(). The first case shows
  // the defaults: mornings at 08:00, evenings at 20:00, and the tasks A, B and C.
  const Case cases[] = {
      {"07:59 with the defaults: four check-ins",
       "Europe/Berlin",
       7,
       59,
       [](Snapshot&) {},
       {"checkIns:morning:2026-06-10T08:00+02:00 | Plan your day | 3 tasks today | morning",
        "checkIns:evening:2026-06-10T20:00+02:00 | 3 tasks left today | Still to do: A, B, C | "
        "evening",
        "checkIns:morning:2026-06-11T08:00+02:00 | Plan your day | 3 tasks today | morning",
        "checkIns:evening:2026-06-11T20:00+02:00 | 3 tasks left today | Still to do: A, B, C | "
        "evening"}},
      {"exactly 08:00: today's morning is no longer planned",
       "Europe/Berlin",
       8,
       0,
       no_evening,
       {"checkIns:morning:2026-06-11T08:00+02:00 | Plan your day | 3 tasks today | morning"}},
      {"a one-digit hour plans no check-in of that kind",
       "Europe/Berlin",
       7,
       0,
       [](Snapshot& s) {
         // Both "9:00" (one-digit hour) and "24:00" are rejected, and the case expects no
         // check-ins at all. So a time must be two-digit HH:MM within the day.
         s.preferences.features.check_ins.morning_time = "9:00";
         s.preferences.features.check_ins.evening_time = "24:00";
       },
       {}},
      {"one task and a countdown ending in 12 days",
       "Europe/Berlin",
       7,
       0,
       [&](Snapshot& s) {
         no_evening(s);
         // The days left are counted from each nudge's own day to the end date: 12 for the first
         // morning and 11 for the next.
         s.preferences.features.countdown = true;
         s.settings.habits.tasks = {"A"};
         s.settings.countdown.start_date = "2026-06-01";
         s.settings.countdown.end_date = "2026-06-22";
       },
       {"checkIns:morning:2026-06-10T08:00+02:00 | Plan your day | 1 task today \u00B7 12 days "
        "left "
        "| morning",
        "checkIns:morning:2026-06-11T08:00+02:00 | Plan your day | 1 task today \u00B7 11 days "
        "left "
        "| morning"}},
      {"the day before the countdown's end, then its end date",
       "Europe/Berlin",
       7,
       0,
       [&](Snapshot& s) {
         no_evening(s);
         s.preferences.features.countdown = true;
         s.settings.countdown.start_date = "2026-06-01";
         // With the end one day after the first morning, the body reads "1 day left" in the
         // singular. On the end date itself the countdown part is dropped.
         s.settings.countdown.end_date = "2026-06-11";
       },
       {"checkIns:morning:2026-06-10T08:00+02:00 | Plan your day | 3 tasks today \u00B7 1 day left "
        "| morning",
        "checkIns:morning:2026-06-11T08:00+02:00 | Plan your day | 3 tasks today | morning"}},
      {"before the countdown starts: capped at its length",
       "Europe/Berlin",
       7,
       0,
       [&](Snapshot& s) {
         no_evening(s);
         // With habits off, the task count disappears from the body. Before the countdown starts,
         // the days left are capped at its length: a span from start to a date four days later
         // gives 5 on both mornings, not the distance from now to the end.
         s.preferences.features.habits = false;
         s.preferences.features.countdown = true;
         s.settings.countdown.start_date = "2026-06-20";
         s.settings.countdown.end_date = "2026-06-24";
       },
       {"checkIns:morning:2026-06-10T08:00+02:00 | Plan your day | 5 days left | morning",
        "checkIns:morning:2026-06-11T08:00+02:00 | Plan your day | 5 days left | morning"}},
      {"habits and countdown off",
       "Europe/Berlin",
       7,
       0,
       [](Snapshot& s) {
         // With neither habits nor countdown on, the body falls back to a fixed planning sentence.
         s.preferences.features.habits = false;
         s.preferences.features.countdown = false;
       },
       {"checkIns:morning:2026-06-10T08:00+02:00 | Plan your day | Take a minute to plan the day "
        "ahead. | morning",
        "checkIns:morning:2026-06-11T08:00+02:00 | Plan your day | Take a minute to plan the day "
        "ahead. | morning"}},
      {"five open tasks",
       "Europe/Berlin",
       19,
       0,
       [](Snapshot& s) {
         s.preferences.features.check_ins.morning_time = "";
         // When more than three tasks are open, the first three are named and the rest are summed
         // up, as "and 2 more".
         s.settings.habits.tasks = {"A", "B", "C", "D", "E"};
       },
       {"checkIns:evening:2026-06-10T20:00+02:00 | 5 tasks left today | Still to do: A, B, C and "
        "2 more | evening",
        "checkIns:evening:2026-06-11T20:00+02:00 | 5 tasks left today | Still to do: A, B, C and "
        "2 more | evening"}},
      {"one task open; a subtask entry does not tick its task",
       "Europe/Berlin",
       19,
       0,
       [](Snapshot& s) {
         s.preferences.features.check_ins.morning_time = "";
         // A log entry ticks a task only by matching its name exactly, so the entry "C › x" leaves
         // C open and one task remains. Tomorrow has no log entries, so all three tasks are open
         // again.
         s.daily_log["2026-06-10"] = {"A", "B", "C \u203A x"};
       },
       {"checkIns:evening:2026-06-10T20:00+02:00 | 1 task left today | Still to do: C | evening",
        "checkIns:evening:2026-06-11T20:00+02:00 | 3 tasks left today | Still to do: A, B, C | "
        "evening"}},
      {"every task done today: only tomorrow's evening",
       "Europe/Berlin",
       19,
       0,
       [](Snapshot& s) {
         s.preferences.features.check_ins.morning_time = "";
         // Log order does not matter. Once every task is done, today's evening check-in is dropped
         // rather than sent with nothing left to do.
         s.daily_log["2026-06-10"] = {"C", "A", "B"};
       },
       {"checkIns:evening:2026-06-11T20:00+02:00 | 3 tasks left today | Still to do: A, B, C | "
        "evening"}},
      {"after the list's end date",
       "Europe/Berlin",
       7,
       0,
       [](Snapshot& s) {
         s.preferences.features.countdown = false;
         // With the list ending today, today's check-ins still count tasks. Tomorrow's morning
         // uses the fallback text, and tomorrow has no evening check-in.
         s.settings.habits.end_date = "2026-06-10";
       },
       {"checkIns:morning:2026-06-10T08:00+02:00 | Plan your day | 3 tasks today | morning",
        "checkIns:evening:2026-06-10T20:00+02:00 | 3 tasks left today | Still to do: A, B, C | "
        "evening",
        "checkIns:morning:2026-06-11T08:00+02:00 | Plan your day | Take a minute to plan the day "
        "ahead. | morning"}},
      {"equal times keep morning before evening",
       "Asia/Kolkata",
       21,
       0,
       [](Snapshot& s) {
         s.preferences.features.countdown = false;
         // When both times are equal, the expected output keeps morning before evening on each
         // day.
         s.preferences.features.check_ins.morning_time = "21:30";
         s.preferences.features.check_ins.evening_time = "21:30";
         s.settings.habits.tasks = {"A"};
       },
       {"checkIns:morning:2026-06-10T21:30+05:30 | Plan your day | 1 task today | morning",
        "checkIns:evening:2026-06-10T21:30+05:30 | 1 task left today | Still to do: A | evening",
        "checkIns:morning:2026-06-11T21:30+05:30 | Plan your day | 1 task today | morning",
        "checkIns:evening:2026-06-11T21:30+05:30 | 1 task left today | Still to do: A | "
        "evening"}},
      {"Kathmandu",
       "Asia/Kathmandu",
       9,
       0,
       [](Snapshot& s) {
         // Kathmandu's +05:45 offset appears in the id. At 09:00 today's 08:00 has passed, so only
         // tomorrow's morning remains.
         s.preferences.features.countdown = false;
         s.preferences.features.check_ins.evening_time = "";
       },
       {"checkIns:morning:2026-06-11T08:00+05:45 | Plan your day | 3 tasks today | morning"}},
      {"a time in New York's spring gap moves past it",
       "America/New_York",
       12,
       0,
       [](Snapshot& s) {
         s.preferences.features.countdown = false;
         // On the New York day after now, 02:30 does not exist. The check-in moves to 03:00 at the
         // new -04:00 offset.
         s.preferences.features.check_ins.morning_time = "02:30";
         s.preferences.features.check_ins.evening_time = "";
       },
       {"checkIns:morning:2026-03-08T03:00-04:00 | Plan your day | 3 tasks today | morning"}},
  };
  for (const Case& c : cases) {
    Snapshot s = reminder_snapshot();
    // Forced off so that only cases that enable the countdown in their patch see days left.
    s.preferences.features.countdown = false;
    c.patch(s);
    const auto& z = zone(c.zone);
    // The New York case uses the day before its spring change, so that tomorrow's 02:30 lands in
    // the gap. Every other case uses the same June day.
    const auto day =
        std::string(c.zone) == "America/New_York" ? day_of(2026, 3, 7) : day_of(2026, 6, 10);
    std::vector<std::string> lines;
    // local_ms gives the epoch milliseconds of that wall time in zone z, which schedule_check_ins
    // takes as now.
    for (const Nudge& n : schedule_check_ins(s, local_ms(z, day, c.hour, c.minute), z)) {
      lines.push_back(line(n));
      EXPECT_EQ(n.feature, "checkIns");
    }
    // Comparing whole vectors also checks order: today before tomorrow, and morning before evening
    // within a day.
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// Berlin skips 02:00–03:00 on the night after now. The id shows 03:00+02:00, and `at` is 01:00
// UTC, the first instant after the gap.
TEST(CheckIns, GapTimeIsDueAtTheFirstMinuteAfterTheGap) {
  Snapshot s = reminder_snapshot();
  s.preferences.features.check_ins.morning_time = "02:15";
  s.preferences.features.check_ins.evening_time = "";
  const auto& berlin = zone("Europe/Berlin");
  const auto planned = schedule_check_ins(s, local_ms(berlin, day_of(2026, 3, 28), 12, 0), berlin);
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0].id, "checkIns:morning:2026-03-29T03:00+02:00");
  EXPECT_EQ(planned[0].at, testing::utc_ms(day_of(2026, 3, 29), 1, 0));
}

}  // namespace
}  // namespace tolvik
