/*
 * Tests schedule_movement_nudges. Slots start at the active window's start and step by the
 * interval; none at or after the end, and none at or before now. The expectations show slots
 * planned up to and including the same wall time tomorrow. They also show slots held back during a
 * focus timer or the sleep wind-down, and slots merged or dropped around daylight-saving changes.
 * movement_snapshot builds each configuration, and with_prefix turns bare times into full ids.
 * Further tests check the rotation of tips and the counting of minutes before the epoch.
 */
#include "features/nudges/movement.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/reminder_snapshot.hpp"
#include "support/zones.hpp"

namespace tolvik {
namespace {

using testing::day_of;
using testing::ids;
using testing::local_ms;
using testing::reminder_snapshot;
using testing::zone;

// Turns sleep off so that wind-down cannot hold slots back; only the wind_down case turns it back
// on.
Snapshot movement_snapshot(std::uint32_t interval, std::string start, std::string end) {
  Snapshot s = reminder_snapshot();
  s.preferences.features.sleep = false;
  auto& config = s.preferences.features.movement_nudges;
  config.interval_minutes = interval;
  config.active_start = std::move(start);
  config.active_end = std::move(end);
  return s;
}

// Lets the table list only local times; every id carries the "movementNudges:" prefix.
std::vector<std::string> with_prefix(std::vector<std::string> times) {
  for (auto& t : times) t = "movementNudges:" + t;
  return times;
}

TEST(MovementNudges, PlansTheSlotsOfTheNextDay) {
  struct Case {
    const char* name;
    const char* zone;
    date::local_days day;
    int hour, minute;
    Snapshot snapshot;
    std::vector<std::string> times;
  };
  const auto jun10 = day_of(2026, 6, 10);
  // A 30-minute window from 10:00 to 12:00, with a timer of the given type whose state ends at
  // `end` and starts one hour before it.
  const auto focus_until = [](const char* type, std::int64_t end) {
    Snapshot s = movement_snapshot(30, "10:00", "12:00");
    s.focus.state = TimerState{type, 60, end - 3'600'000, end, std::nullopt};
    return s;
  };
  // A slot every minute from 22:14 to 22:16. The expectation keeps only 22:14, so slots from
  // 22:15, 45 minutes before the 23:00 bed, are held back.
  Snapshot wind_down = movement_snapshot(1, "22:14", "22:16");
  wind_down.preferences.features.sleep = true;
  wind_down.settings.sleep.routine_minutes = 45;
  wind_down.settings.sleep.no_phone_minutes = 30;
  const auto& berlin = zone("Europe/Berlin");
  // Unlike quiet hours in the hourly chime, an equal start and end here give no slots. So do an
  // unreadable end and an interval of 0. At 10:00, today's 10:00 is dropped and tomorrow's 10:00
  // is kept. At 09:50 a focus timer ending at 11:00 holds back 10:00 and 10:30, but not 11:00; a
  // break holds nothing back. In Berlin's spring gap, 02:00 and 02:30 merge into a single 03:00
  // slot. In the autumn repeat, only the +02:00 instants are kept, and 03:00 is the excluded end.
  const Case cases[] = {
      {"the defaults: eleven slots, 18:00 not among them",
       "Europe/Berlin",
       jun10,
       8,
       0,
       movement_snapshot(50, "09:00", "18:00"),
       {"2026-06-10T09:00+02:00", "2026-06-10T09:50+02:00", "2026-06-10T10:40+02:00",
        "2026-06-10T11:30+02:00", "2026-06-10T12:20+02:00", "2026-06-10T13:10+02:00",
        "2026-06-10T14:00+02:00", "2026-06-10T14:50+02:00", "2026-06-10T15:40+02:00",
        "2026-06-10T16:30+02:00", "2026-06-10T17:20+02:00"}},
      {"a window past midnight",
       "Europe/Berlin",
       jun10,
       21,
       0,
       movement_snapshot(50, "22:00", "02:00"),
       {"2026-06-10T22:00+02:00", "2026-06-10T22:50+02:00", "2026-06-10T23:40+02:00",
        "2026-06-11T00:30+02:00", "2026-06-11T01:20+02:00"}},
      {"start equal to end",
       "Europe/Berlin",
       jun10,
       8,
       0,
       movement_snapshot(50, "09:00", "09:00"),
       {}},
      {"an unreadable end",
       "Europe/Berlin",
       jun10,
       8,
       0,
       movement_snapshot(50, "09:00", "9:00"),
       {}},
      {"an interval of 0",
       "Europe/Berlin",
       jun10,
       8,
       0,
       movement_snapshot(0, "09:00", "18:00"),
       {}},
      {"at 10:00 up to and including 10:00 tomorrow",
       "Europe/Berlin",
       jun10,
       10,
       0,
       movement_snapshot(60, "09:00", "18:00"),
       {"2026-06-10T11:00+02:00", "2026-06-10T12:00+02:00", "2026-06-10T13:00+02:00",
        "2026-06-10T14:00+02:00", "2026-06-10T15:00+02:00", "2026-06-10T16:00+02:00",
        "2026-06-10T17:00+02:00", "2026-06-11T09:00+02:00", "2026-06-11T10:00+02:00"}},
      {"a focus timer until 11:00 holds slots back; its end is free",
       "Europe/Berlin",
       jun10,
       9,
       50,
       focus_until("focus", local_ms(berlin, jun10, 11, 0)),
       {"2026-06-10T11:00+02:00", "2026-06-10T11:30+02:00"}},
      {"a running break holds nothing back",
       "Europe/Berlin",
       jun10,
       9,
       50,
       focus_until("break", local_ms(berlin, jun10, 11, 0)),
       {"2026-06-10T10:00+02:00", "2026-06-10T10:30+02:00", "2026-06-10T11:00+02:00",
        "2026-06-10T11:30+02:00"}},
      {"wind-down: 45 minutes before a 23:00 bed",
       "Europe/Berlin",
       jun10,
       20,
       0,
       wind_down,
       {"2026-06-10T22:14+02:00"}},
      {"Berlin spring: slots in the gap merge into 03:00",
       "Europe/Berlin",
       day_of(2026, 3, 28),
       12,
       0,
       movement_snapshot(30, "01:00", "04:00"),
       {"2026-03-29T01:00+01:00", "2026-03-29T01:30+01:00", "2026-03-29T03:00+02:00",
        "2026-03-29T03:30+02:00"}},
      {"Berlin autumn: the repeated hour's earlier instants",
       "Europe/Berlin",
       day_of(2026, 10, 24),
       12,
       0,
       movement_snapshot(30, "02:00", "03:00"),
       {"2026-10-25T02:00+02:00", "2026-10-25T02:30+02:00"}},
      {"New York",
       "America/New_York",
       jun10,
       8,
       0,
       movement_snapshot(120, "09:00", "12:00"),
       {"2026-06-10T09:00-04:00", "2026-06-10T11:00-04:00"}},
      {"Kolkata",
       "Asia/Kolkata",
       jun10,
       8,
       0,
       movement_snapshot(50, "09:00", "10:00"),
       {"2026-06-10T09:00+05:30", "2026-06-10T09:50+05:30"}},
      {"Kathmandu",
       "Asia/Kathmandu",
       jun10,
       8,
       0,
       movement_snapshot(50, "09:00", "10:00"),
       {"2026-06-10T09:00+05:45", "2026-06-10T09:50+05:45"}},
  };
  for (const Case& c : cases) {
    Snapshot s = c.snapshot;
    // Enabled on every case, so an empty expectation comes only from the window, interval, timer
    // or wind-down.
    s.preferences.features.movement_nudges.enabled = true;
    const auto& z = zone(c.zone);
    EXPECT_EQ(ids(schedule_movement_nudges(s, local_ms(z, c.day, c.hour, c.minute), z)),
              with_prefix(c.times))
        << c.name;
  }
}

TEST(MovementNudges, SuccessiveSlotsTakeSuccessiveTips) {
  const auto& berlin = zone("Europe/Berlin");
  const auto planned = schedule_movement_nudges(
      movement_snapshot(50, "09:00", "18:00"), local_ms(berlin, day_of(2026, 6, 10), 8, 0), berlin);
  ASSERT_EQ(planned.size(), 11u);
  // The index of the first slot's tip is searched for, because it depends on the slot's time
  // rather than starting at zero.
  std::size_t tip = 0;
  while (movement_tips[tip] != planned[0].body) ++tip;
  for (const Nudge& n : planned) {
    // Each later slot takes the next tip, wrapping around after eight.
    EXPECT_EQ(n.body, movement_tips[tip % 8]) << n.id;
    EXPECT_EQ(n.title, "Stand up and stretch");
    EXPECT_EQ(n.source.feature()->detail, "");
    ++tip;
  }
}

TEST(MovementNudges, TipsCountMinutesDownwardsBefore1970) {
  // 23:10 UTC on the last day of 1969 is minute -50: slot -1 of a 50-minute interval, tip 7.
  const auto planned =
      schedule_movement_nudges(movement_snapshot(50, "23:10", "23:20"), -3'600'000, zone("UTC"));
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0].id, "movementNudges:1969-12-31T23:10+00:00");
  EXPECT_EQ(planned[0].body, "Two minutes on your feet is plenty.");
}

}  // namespace
}  // namespace tolvik
