/*
 * Tests schedule_hourly_chimes and format_time_until_bed. The table-driven test checks quiet
 * hours, the end of the planning span, fractional UTC offsets and daylight-saving changes. For
 * each case it asserts the exact count, the first and last ids, and a list of ids that must be
 * missing. The other tests cover the two notices of a repeated hour, the titles, bodies and
 * details of chimes, and how the time until bed is cut to whole minutes.
 */
#include "features/nudges/hourly_chime.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/reminder_snapshot.hpp"
#include "support/zones.hpp"

namespace tolvik {
namespace {

using testing::day_of;
using testing::ids;
using testing::line;
using testing::local_ms;
using testing::reminder_snapshot;
using testing::utc_ms;
using testing::zone;

// Linear search, which is enough for the short id and line lists these tests build.
bool has(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

TEST(HourlyChime, PlansWholeLocalHoursOutsideQuietHours) {
  struct Case {
    const char* name;
    const char* zone;
    std::int64_t now;
    std::string quiet_start;
    std::string quiet_end;
    // count is the exact number of planned chimes; absent lists ids that must not appear.
    std::size_t count;
    std::string first;
    std::string last;
    std::vector<std::string> absent;
  };
  const auto& berlin = zone("Europe/Berlin");
  const auto& new_york = zone("America/New_York");
  const auto jun10 = day_of(2026, 6, 10);
  // The first two cases show that the end of the span depends on the minute of now. At 10:07 the
  // slot 24 hours after the first is left out; at 10:50 it is kept.
  const Case cases[] = {
      {"10:07, no quiet hours: 11:00 through 10:00 tomorrow",
       "Europe/Berlin",
       local_ms(berlin, jun10, 10, 7),
       "",
       "",
       24,
       "hourlyChime:2026-06-10T11:00+02:00",
       "hourlyChime:2026-06-11T10:00+02:00",
       {}},
      {"10:50: the last slot lies exactly 24 hours after the first",
       "Europe/Berlin",
       local_ms(berlin, jun10, 10, 50),
       "",
       "",
       25,
       "hourlyChime:2026-06-10T11:00+02:00",
       "hourlyChime:2026-06-11T11:00+02:00",
       {}},
      {"exactly 09:00 does not plan 09:00 again",
       "Europe/Berlin",
       local_ms(berlin, jun10, 9, 0),
       "",
       "",
       24,
       "hourlyChime:2026-06-10T10:00+02:00",
       "hourlyChime:2026-06-11T09:00+02:00",
       {"hourlyChime:2026-06-10T09:00+02:00"}},
      {"quiet 22:00 to 08:00 runs past midnight",
       "Europe/Berlin",
       local_ms(berlin, jun10, 7, 30),
       "22:00",
       "08:00",
       14,
       "hourlyChime:2026-06-10T08:00+02:00",
       "hourlyChime:2026-06-10T21:00+02:00",
       {"hourlyChime:2026-06-10T22:00+02:00", "hourlyChime:2026-06-11T07:00+02:00"}},
      {"quiet 08:00 to 22:00",
       "Europe/Berlin",
       local_ms(berlin, jun10, 7, 30),
       "08:00",
       "22:00",
       10,
       "hourlyChime:2026-06-10T22:00+02:00",
       "hourlyChime:2026-06-11T07:00+02:00",
       {"hourlyChime:2026-06-10T08:00+02:00", "hourlyChime:2026-06-10T21:00+02:00"}},
      {"quiet start equal to its end: every hour",
       "Europe/Berlin",
       local_ms(berlin, jun10, 10, 7),
       "13:00",
       "13:00",
       24,
       "hourlyChime:2026-06-10T11:00+02:00",
       "hourlyChime:2026-06-11T10:00+02:00",
       {}},
      {"an unreadable quiet start: every hour",
       "Europe/Berlin",
       local_ms(berlin, jun10, 10, 7),
       "25:00",
       "08:00",
       24,
       "hourlyChime:2026-06-10T11:00+02:00",
       "hourlyChime:2026-06-11T10:00+02:00",
       {}},
      {"Kolkata: whole local hours are half hours of UTC",
       "Asia/Kolkata",
       utc_ms(jun10, 4, 37),
       "",
       "",
       24,
       "hourlyChime:2026-06-10T11:00+05:30",
       "hourlyChime:2026-06-11T10:00+05:30",
       {}},
      {"Kathmandu at +05:45",
       "Asia/Kathmandu",
       utc_ms(jun10, 4, 22),
       "",
       "",
       24,
       "hourlyChime:2026-06-10T11:00+05:45",
       "hourlyChime:2026-06-11T10:00+05:45",
       {}},
      {"Berlin autumn: the repeated 02:00 chimes twice",
       "Europe/Berlin",
       local_ms(berlin, day_of(2026, 10, 25), 0, 30),
       "",
       "",
       24,
       "hourlyChime:2026-10-25T01:00+02:00",
       "hourlyChime:2026-10-25T23:00+01:00",
       {}},
      {"Berlin spring: the skipped 02:00 never chimes",
       "Europe/Berlin",
       local_ms(berlin, day_of(2026, 3, 29), 0, 30),
       "",
       "",
       24,
       "hourlyChime:2026-03-29T01:00+01:00",
       "hourlyChime:2026-03-30T01:00+02:00",
       {"hourlyChime:2026-03-29T02:00+01:00", "hourlyChime:2026-03-29T02:00+02:00"}},
      {"New York autumn: 01:00 twice",
       "America/New_York",
       local_ms(new_york, day_of(2026, 11, 1), 0, 10),
       "",
       "",
       24,
       "hourlyChime:2026-11-01T01:00-04:00",
       "hourlyChime:2026-11-01T23:00-05:00",
       {}},
      {"New York spring: no 02:00",
       "America/New_York",
       local_ms(new_york, day_of(2026, 3, 7), 23, 10),
       "",
       "",
       24,
       "hourlyChime:2026-03-08T00:00-05:00",
       "hourlyChime:2026-03-09T00:00-04:00",
       {"hourlyChime:2026-03-08T02:00-05:00", "hourlyChime:2026-03-08T02:00-04:00"}},

  };
  // In cases 4 and 5 the quiet start is inclusive and the end exclusive. Quiet 22:00–08:00 wraps
  // midnight and leaves 08:00 through 21:00, which is 14 slots. Quiet 08:00–22:00 leaves 22:00
  // through 07:00, which is 10 slots. An equal start and end, or an unreadable start, mean no
  // quiet hours. For the autumn day, 01:00 through 23:00 is 23 labels plus the repeated 02:00,
  // which makes 24. For the spring day, 22 labels without 02:00, plus the next day's 00:00 and
  // 01:00, also make 24.
  for (const Case& c : cases) {
    Snapshot s = reminder_snapshot();
    s.preferences.features.hourly_chime.quiet_start = c.quiet_start;
    s.preferences.features.hourly_chime.quiet_end = c.quiet_end;
    // ids maps the planned nudges to their id strings, keeping their order.
    const auto planned = ids(schedule_hourly_chimes(s, c.now, zone(c.zone)));
    // A hard assert, so that front() and back() are never called on an empty list.
    ASSERT_EQ(planned.size(), c.count) << c.name;
    EXPECT_EQ(planned.front(), c.first) << c.name;
    EXPECT_EQ(planned.back(), c.last) << c.name;
    for (const std::string& id : c.absent) EXPECT_FALSE(has(planned, id)) << c.name << ": " << id;
  }
}

// 22:40 UTC is 00:40 in Berlin on the autumn night. The two "It's 2 am" notices fall at 00:00 and
// 01:00 UTC, one on each side of the clock change.
TEST(HourlyChime, RepeatedHourGivesTwoNoticesAnHourApart) {
  Snapshot s = reminder_snapshot();
  s.preferences.features.hourly_chime.quiet_start = "";
  const auto chimes =
      schedule_hourly_chimes(s, utc_ms(day_of(2026, 10, 24), 22, 40), zone("Europe/Berlin"));
  std::vector<std::int64_t> twos;
  for (const Nudge& n : chimes) {
    if (n.title == "It's 2 am") twos.push_back(n.at);
  }
  EXPECT_EQ(twos, (std::vector<std::int64_t>{utc_ms(day_of(2026, 10, 25), 0, 0),
                                             utc_ms(day_of(2026, 10, 25), 1, 0)}));
}

// The expectations show a 23:00 bedtime: 11:00 gives "12h 0m". From 23:00 the body is "Past
// bedtime". From midnight until the 07:00 wake target it is empty. From 07:00 it counts down to
// that day's bed again, giving "16h 0m".
TEST(HourlyChime, TitlesBodiesAndDetails) {
  const auto& berlin = zone("Europe/Berlin");
  const auto jun10 = day_of(2026, 6, 10);
  Snapshot s = reminder_snapshot();
  s.preferences.features.hourly_chime.quiet_start = "";
  const auto chimes = schedule_hourly_chimes(s, local_ms(berlin, jun10, 10, 7), berlin);
  std::vector<std::string> lines;
  for (const Nudge& n : chimes) lines.push_back(line(n));
  const std::string expected[] = {
      "hourlyChime:2026-06-10T11:00+02:00 | It's 11 am | 12h 0m until bed | sound",
      "hourlyChime:2026-06-10T12:00+02:00 | It's 12 pm | 11h 0m until bed | sound",
      "hourlyChime:2026-06-10T15:00+02:00 | It's 3 pm | 8h 0m until bed | sound",
      "hourlyChime:2026-06-10T23:00+02:00 | It's 11 pm | Past bedtime | sound",
      "hourlyChime:2026-06-11T00:00+02:00 | It's 12 am |  | sound",
      "hourlyChime:2026-06-11T06:00+02:00 | It's 6 am |  | sound",
      "hourlyChime:2026-06-11T07:00+02:00 | It's 7 am | 16h 0m until bed | sound",
  };
  for (const std::string& want : expected) EXPECT_TRUE(has(lines, want)) << want;
  EXPECT_EQ(chimes.front().feature, "hourlyChime");
  EXPECT_EQ(chimes.front().at, local_ms(berlin, jun10, 11, 0));

  // Sound off turns the detail into "silent". The sleep module off empties the body.
  s.preferences.features.hourly_chime.sound = false;
  s.preferences.features.sleep = false;
  EXPECT_EQ(line(schedule_hourly_chimes(s, local_ms(berlin, jun10, 10, 7), berlin).front()),
            "hourlyChime:2026-06-10T11:00+02:00 | It's 11 am |  | silent");
}

// 22:00:01 is 59m 59s before a 23:00 bed and shows "59m"; 40 seconds shows "0m". Hours are omitted
// when they are zero. Before 07:00, or with the sleep module off, the text is empty.
TEST(HourlyChime, TimeUntilBedIsCutToTheMinute) {
  struct Case {
    const char* name;
    int hour, minute, second;
    bool sleep_module;
    std::string text;
  };
  const Case cases[] = {
      {"7 hours 5 minutes before", 15, 55, 0, true, "7h 5m until bed"},
      {"45 minutes before", 22, 15, 0, true, "45m until bed"},
      {"59 minutes 59 seconds before", 22, 0, 1, true, "59m until bed"},
      {"40 seconds before", 22, 59, 20, true, "0m until bed"},
      {"at bedtime", 23, 0, 0, true, "Past bedtime"},
      {"before the day's wake target", 6, 59, 0, true, ""},
      {"sleep module off", 15, 55, 0, false, ""},
  };
  const auto& kolkata = zone("Asia/Kolkata");
  for (const Case& c : cases) {
    Snapshot s = reminder_snapshot();
    // The wall times are built in Kolkata, so the expectations also check the +05:30 offset.
    s.preferences.features.sleep = c.sleep_module;
    EXPECT_EQ(format_time_until_bed(
                  s, local_ms(kolkata, day_of(2026, 6, 10), c.hour, c.minute, c.second), kolkata),
              c.text)
        << c.name;
  }
}

}  // namespace
}  // namespace tolvik
