/*
 * Tests the sleep-time helpers. Entries are filed by local date and minute, a wall time is
 * resolved across daylight-saving changes, and wake and bed come from the log, a gradual plan or
 * the targets. Also covered are the countdown text, the circular mean of logged minutes and the
 * plan estimate. Most cases use a fixed UTC+1 zone: `at` turns a local date and time into epoch
 * milliseconds, and `local_text` turns a LocalInstant back into local text for comparison.
 */
#include "sleep/sleep_times.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace std::chrono_literals;
using date::local_days;

constexpr auto kOffset = 1h;  // the fixed zone of most cases

local_days day_of(int y, unsigned m, unsigned d) {
  return local_days(date::year{y} / date::month{m} / date::day{d});
}

// The instant of a local wall-clock time in the fixed zone.
std::int64_t at(local_days day, std::chrono::minutes time) {
  // Subtracting the offset gives UTC: 00:30 on Mar 15 in UTC+1 is 23:30 UTC on Mar 14.
  const auto local = (day + time - kOffset).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(local).count();
}

std::string local_text(const LocalInstant& instant) {
  // A LocalInstant's ms plus its own offset gives its wall time, floored to the minute.
  const auto local =
      date::local_time<std::chrono::milliseconds>(std::chrono::milliseconds(instant.ms)) +
      std::chrono::duration_cast<std::chrono::milliseconds>(instant.offset);
  return date::format("%Y-%m-%d %H:%M", std::chrono::floor<std::chrono::minutes>(local));
}

TEST(LogSleepEntry, StoresTheLocalMinuteUnderItsDate) {
  const auto zone = fixed_zone(kOffset);
  const local_days mar15 = day_of(2026, 3, 15);
  struct Case {
    std::string name;
    std::string entry;
    std::int64_t timestamp;
    std::string error;
    MinutesByDate wakes;
    MinutesByDate beds;
  };
  // A bed at 00:30 files 30 under the previous date, while noon is filed under its own. A wake at
  // 00:30:59.999 stores minute 30, so seconds are floored. The maximum int64 fails as a timestamp
  // even with the bad entry "nap", so the timestamp is checked first.
  const Case cases[] = {
      {"bed after midnight counts for the evening before",
       "bed",
       at(mar15, 30min),
       "",
       {},
       {{"2026-03-14", 30}}},
      {"bed at noon exactly is its own date", "bed", at(mar15, 12h), "", {}, {{"2026-03-15", 720}}},
      {"wake after midnight is its own date",
       "wake",
       at(mar15, 30min) + 59'999,
       "",
       {{"2026-03-15", 30}},
       {}},
      {"unknown entry", "nap", at(mar15, 1h), "Invalid sleep entry", {}, {}},
      {"timestamp beyond the calendar, checked first",
       "nap",
       std::numeric_limits<std::int64_t>::max(),
       "Invalid sleep timestamp",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SleepData data;
    const Status status = log_sleep_entry(data, c.entry, c.timestamp, *zone);
    // On success the status compares as "", matching an empty expected error.
    EXPECT_EQ(status ? "" : status.error(), c.error);
    EXPECT_EQ(data.wakes, c.wakes);
    EXPECT_EQ(data.beds, c.beds);
  }
}

TEST(LogSleepEntry, TheLaterLogOfADateWins) {
  const auto zone = fixed_zone(kOffset);
  SleepData data;
  ASSERT_TRUE(log_sleep_entry(data, "wake", at(day_of(2026, 3, 15), 9h), *zone));
  // The 06:00 log replaces the 09:00 one (360 minutes), so order of logging wins, not the earlier
  // time.
  ASSERT_TRUE(log_sleep_entry(data, "wake", at(day_of(2026, 3, 15), 6h), *zone));
  EXPECT_EQ(data.wakes, (MinutesByDate{{"2026-03-15", 360}}));
}

TEST(ResolveLocalTime, GapsMoveForwardAndOverlapsTakeTheFirstOccurrence) {
  auto berlin = named_zone("Europe/Berlin");
  ASSERT_TRUE(berlin) << berlin.error();
  struct Case {
    std::string name;
    local_days day;
    std::uint32_t minute;
    std::string expected;  // local time, or the error
    std::chrono::seconds offset;
  };
  // Berlin's 02:30 on Mar 29 does not exist, so it resolves to 03:30 at +2h. On Oct 25, 02:30
  // happens twice, and the first, still at +2h, is taken. Minute 1440 is refused, so minutes run 0
  // to 1439.
  const Case cases[] = {
      {"ordinary", day_of(2026, 6, 1), 7 * 60, "2026-06-01 07:00", 2h},
      {"inside the spring gap", day_of(2026, 3, 29), 2 * 60 + 30, "2026-03-29 03:30", 2h},
      {"inside the autumn overlap", day_of(2026, 10, 25), 2 * 60 + 30, "2026-10-25 02:30", 2h},
      {"minute 1440", day_of(2026, 6, 1), 1440, "Invalid sleep time", 0s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<LocalInstant> resolved = resolve_local_time(**berlin, c.day, c.minute);
    EXPECT_EQ(resolved ? local_text(*resolved) : resolved.error(), c.expected);
    if (resolved) {
      EXPECT_EQ(resolved->offset, c.offset);
    }
  }
}

TEST(ResolveSleepTimes, WakeAndBedFromLogTargetsAndPlan) {
  const auto zone = fixed_zone(kOffset);
  const local_days today = day_of(2026, 11, 2);
  struct Case {
    std::string name;
    MinutesByDate wakes;
    std::optional<SleepPlan> plan;
    std::int64_t now;
    double awake_hours;
    std::string target_bed;
    std::string wake;
    std::string bed;
    bool ahead;
  };
  // The plan rows show the wake moving 15 minutes a day toward 08:00 from the plan's start date
  // and the bed one step further toward 22:00. On the start day that is 09:00 and 22:45, a day in
  // 08:45 and 22:30. From Oct 25 both have stopped at their targets, and 23:50 steps forward
  // across midnight to 00:05.
  const Case cases[] = {
      {"a wake logged two hours ago",
       {{"2026-11-02", 7 * 60}},
       std::nullopt,
       at(today, 9h),
       16,
       "",
       "2026-11-02 07:00",
       "2026-11-02 23:00",
       false},
      {"the only wake is too old: the average of the log",
       {{"2026-11-01", 10 * 60}},
       std::nullopt,
       at(today, 9h),
       16,
       "",
       "2026-11-02 10:00",
       "2026-11-03 02:00",
       true},
      {"nothing logged: the target wake",
       {},
       std::nullopt,
       at(today, 6h),
       16.5,
       "",
       "2026-11-02 08:00",
       "2026-11-03 00:30",
       true},
      {"awake 16.5 hours after a 07:00 wake",
       {{"2026-11-02", 7 * 60}},
       std::nullopt,
       at(today, 8h),
       16.5,
       "",
       "2026-11-02 07:00",
       "2026-11-02 23:30",
       false},
      {"plan started today",
       {},
       SleepPlan{"2026-11-02", 9 * 60, 23 * 60},
       at(today, 6h),
       16,
       "",
       "2026-11-02 09:00",
       "2026-11-02 22:45",
       true},
      {"plan one day in",
       {},
       SleepPlan{"2026-11-01", 9 * 60, 23 * 60},
       at(today, 6h),
       16,
       "",
       "2026-11-02 08:45",
       "2026-11-02 22:30",
       true},
      {"plan reached its target",
       {},
       SleepPlan{"2026-10-25", 9 * 60, 23 * 60},
       at(today, 6h),
       16,
       "",
       "2026-11-02 08:00",
       "2026-11-02 22:00",
       true},
      {"plan across midnight the short way",
       {},
       SleepPlan{"2026-11-01", 23 * 60 + 50, 15 * 60},
       at(today, 0min),
       16,
       "",
       "2026-11-02 00:05",
       "2026-11-02 15:30",
       true},
      {"planned bed just after midnight moves to the next date",
       {{"2026-11-02", 7 * 60}},
       SleepPlan{"2026-11-02", 7 * 60, 30},
       at(today, 8h),
       16,
       "00:30",
       "2026-11-02 07:00",
       "2026-11-03 00:30",
       false},
      {"planned bed half an hour after the wake moves a day",
       {{"2026-11-02", 7 * 60}},
       SleepPlan{"2026-11-02", 7 * 60, 7 * 60 + 30},
       at(today, 8h),
       16,
       "07:30",
       "2026-11-02 07:00",
       "2026-11-03 07:30",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SleepSettings settings;
    settings.target_wake = "08:00";
    settings.target_bed = c.target_bed;
    settings.awake_hours = c.awake_hours;
    settings.sleep_hours = 10;  // target bed without a text: 22:00
    // Beds are left empty; only wakes and the plan feed these cases.
    const SleepData data{c.wakes, {}, c.plan};
    const Result<SleepTimes> times = resolve_sleep_times(data, settings, c.now, *zone);
    ASSERT_TRUE(times) << times.error();
    EXPECT_EQ(local_text(times->wake_at), c.wake);
    EXPECT_EQ(local_text(times->bed_at), c.bed);
    EXPECT_EQ(times->wake_ahead, c.ahead);
  }
}

TEST(FormatSleepTargetText, CountsDownToWakeOrBed) {
  const std::int64_t now = 1'000'000'000'000;
  struct Case {
    std::string name;
    SleepTimes times;
    std::string expected;
  };
  // A wake 45 minutes ahead reads as a wake countdown. After that, the bed counts down in hours
  // and minutes, 20 seconds floors to "0m", and a passed bed gives "Past bedtime".
  const Case cases[] = {
      {"pending wake",
       {{now + 45 * 60'000, 0s}, {now + 1'000'000'000, 0s}, true},
       "45m \u2192 wake"},
      {"bedtime ahead",
       {{now - 1, 0s}, {now + (7 * 60 + 5) * 60'000, 0s}, false},
       "7h 5m \u2192 bed"},
      {"twenty seconds", {{now - 1, 0s}, {now + 20'000, 0s}, false}, "0m \u2192 bed"},
      {"past bedtime", {{now - 2, 0s}, {now - 1, 0s}, false}, "Past bedtime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_sleep_target_text(c.times, now), c.expected);
  }
}

TEST(SleepAverages, CircularMeanAndPlanEstimate) {
  // 23:50 and 00:10 average to 0, midnight, rather than a plain mean of 720. With a window of 1,
  // only the 2026-11-02 entry counts, giving 420, and an empty log gives nothing.
  EXPECT_EQ(average_minute_of_day({{"2026-11-01", 23 * 60 + 50}, {"2026-11-02", 10}}, 7), 0u);
  EXPECT_EQ(average_minute_of_day({{"2026-11-01", 600}, {"2026-11-02", 420}}, 1), 420u);
  EXPECT_EQ(average_minute_of_day({}, 7), std::nullopt);
  SleepSettings settings;
  settings.sleep_hours = 8;
  // A 06:30 wake with eight hours of sleep gives a 22:30 bed. Beds alone give no plan.
  EXPECT_EQ(estimate_sleep_plan({{{"2026-11-02", 6 * 60 + 30}}, {}, std::nullopt}, settings),
            std::make_pair(6u * 60 + 30, 22u * 60 + 30));
  EXPECT_EQ(estimate_sleep_plan({{}, {{"2026-11-02", 1380}}, std::nullopt}, settings),
            std::nullopt);
  EXPECT_EQ(parse_clock_time("07:05"), 425u);
}

}  // namespace
}  // namespace tolvik
