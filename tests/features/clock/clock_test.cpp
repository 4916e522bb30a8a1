/*
 * Checks the clock helpers against named time zones: reading an hour-and-minute text, turning a
 * local day and minute into an instant, writing an instant as 12-hour clock text and as an ISO
 * minute with its offset, and reading and writing date keys. Each test is a table of cases whose
 * expected instants come from the zone support helpers. Daylight-saving gaps, repeated hours,
 * offsets with 30 or 45 minutes and instants before 1970 are each traced through one call.
 */
#include "features/clock/clock.hpp"

#include <gtest/gtest.h>

#include "support/zones.hpp"

namespace tolvik {
namespace {

using testing::day_of;
using testing::local_ms;
using testing::utc_ms;
using testing::zone;

TEST(ParseHhMm, ReadsOnlyTwoDigitsAndTwoDigits) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<std::uint32_t> minute;
  };
  // Minutes count from midnight, so 09:30 is 9 × 60 + 30 = 570 and 23:59 is 1439. A plus sign
  // fills a digit's place, so +9 reads as hour 9, while a minus or a leading space is refused.
  const Case cases[] = {
      {"plain", "09:30", 570},
      {"midnight", "00:00", 0},
      {"last minute", "23:59", 1439},
      {"plus before a one-digit hour", "+9:05", 545},
      {"plus before a one-digit minute", "09:+5", 545},
      {"one-digit hour", "9:30", std::nullopt},
      {"one-digit minute", "09:3", std::nullopt},
      {"hour 24", "24:00", std::nullopt},
      {"minute 60", "23:60", std::nullopt},
      {"no colon", "0930", std::nullopt},
      {"empty", "", std::nullopt},
      {"seconds", "09:30:00", std::nullopt},
      {"a lone plus", "+:00", std::nullopt},
      {"minus", "-1:00", std::nullopt},
      {"space", " 9:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_hh_mm(c.text), c.minute) << c.name;
}

TEST(LocalTimeAtMinute, MovesOutOfGapsAndTakesTheEarlierOfTwo) {
  struct Case {
    const char* name;
    const char* zone;
    date::local_days day;
    std::uint32_t minute;
    std::optional<std::int64_t> instant;
  };
  // In a spring gap, a skipped minute moves to the first minute after the gap: Berlin 02:30 and
  // 02:00 both give 03:00 CEST, 01:00 UTC. In a repeated hour the earlier instant, still on summer
  // time, is taken, so 02:30 in Berlin is 00:30 UTC.
  const Case cases[] = {
      {"Berlin 02:30 in the spring gap: 03:00 CEST", "Europe/Berlin", day_of(2026, 3, 29), 150,
       utc_ms(day_of(2026, 3, 29), 1, 0)},
      {"Berlin 02:00, the gap's first minute", "Europe/Berlin", day_of(2026, 3, 29), 120,
       utc_ms(day_of(2026, 3, 29), 1, 0)},
      {"Berlin 02:30 repeated in autumn: CEST", "Europe/Berlin", day_of(2026, 10, 25), 150,
       utc_ms(day_of(2026, 10, 25), 0, 30)},
      {"New York 02:30 in the spring gap: 03:00 EDT", "America/New_York", day_of(2026, 3, 8), 150,
       utc_ms(day_of(2026, 3, 8), 7, 0)},
      {"New York 01:30 repeated in autumn: EDT", "America/New_York", day_of(2026, 11, 1), 90,
       utc_ms(day_of(2026, 11, 1), 5, 30)},
      {"Kolkata 09:00", "Asia/Kolkata", day_of(2026, 6, 1), 540, utc_ms(day_of(2026, 6, 1), 3, 30)},
      {"Kathmandu 09:00", "Asia/Kathmandu", day_of(2026, 6, 1), 540,
       utc_ms(day_of(2026, 6, 1), 3, 15)},
      {"Kathmandu 23:59", "Asia/Kathmandu", day_of(2026, 6, 1), 1439,
       utc_ms(day_of(2026, 6, 1), 18, 14)},
      {"minute 1440", "Europe/Berlin", day_of(2026, 6, 1), 1440, std::nullopt},
      {"before 1970", "America/New_York", day_of(1969, 7, 20), 1336,
       utc_ms(day_of(1969, 7, 21), 2, 16)},
  };
  // At +05:45, minute 1439 (23:59) is 18:14 UTC, and minute 1440 lies past the day and gives
  // nothing. New York's 22:16 before 1970 is 02:16 UTC on the next day, a negative instant.
  for (const Case& c : cases) {
    EXPECT_EQ(local_time_at_minute(c.day, c.minute, zone(c.zone)), c.instant) << c.name;
  }
}

TEST(ClockTexts, WriteTheLocalWallTime) {
  struct Case {
    const char* name;
    const char* zone;
    std::int64_t instant;
    std::string clock;
    std::string iso;
  };
  const auto& berlin = zone("Europe/Berlin");
  // Whole hours drop their minutes (12 am at midnight, 9 am). Seconds are cut, not rounded, so
  // 11:59:59 gives 11:59 am. The two 02:30 instants of the autumn overlap share a clock text but
  // differ in their ISO offset.
  const Case cases[] = {
      {"midnight", "Europe/Berlin", local_ms(berlin, day_of(2026, 6, 1), 0, 0), "12 am",
       "2026-06-01T00:00+02:00"},
      {"noon", "Europe/Berlin", local_ms(berlin, day_of(2026, 1, 5), 12, 0), "12 pm",
       "2026-01-05T12:00+01:00"},
      {"half past one", "Europe/Berlin", local_ms(berlin, day_of(2026, 6, 1), 13, 30), "1:30 pm",
       "2026-06-01T13:30+02:00"},
      {"last minute", "Europe/Berlin", local_ms(berlin, day_of(2026, 6, 1), 23, 59), "11:59 pm",
       "2026-06-01T23:59+02:00"},
      {"a second before noon", "Europe/Berlin", local_ms(berlin, day_of(2026, 6, 1), 11, 59, 59),
       "11:59 am", "2026-06-01T11:59+02:00"},
      {"the first 02:30 of the autumn overlap", "Europe/Berlin",
       utc_ms(day_of(2026, 10, 25), 0, 30), "2:30 am", "2026-10-25T02:30+02:00"},
      {"the second 02:30 of the autumn overlap", "Europe/Berlin",
       utc_ms(day_of(2026, 10, 25), 1, 30), "2:30 am", "2026-10-25T02:30+01:00"},
      {"New York", "America/New_York", utc_ms(day_of(2026, 7, 4), 13, 5), "9:05 am",
       "2026-07-04T09:05-04:00"},
      {"Kolkata", "Asia/Kolkata", utc_ms(day_of(2026, 7, 4), 3, 30), "9 am",
       "2026-07-04T09:00+05:30"},
      {"Kathmandu", "Asia/Kathmandu", utc_ms(day_of(2026, 7, 4), 3, 15), "9 am",
       "2026-07-04T09:00+05:45"},
      {"a millisecond before 1970 in UTC", "UTC", -1, "11:59 pm", "1969-12-31T23:59+00:00"},
      {"before 1970 in New York", "America/New_York", utc_ms(day_of(1969, 7, 21), 2, 56) + 59'999,
       "10:56 pm", "1969-07-20T22:56-04:00"},
  };
  // Instants are floored to the minute, not cut toward zero: -1 ms is 23:59 on the day before in
  // UTC, and 02:56 UTC plus 59999 ms is still 22:56 in New York at -04:00.
  for (const Case& c : cases) {
    EXPECT_EQ(format_clock_12h(c.instant, zone(c.zone)), c.clock) << c.name;
    EXPECT_EQ(format_local_iso_minutes(c.instant, zone(c.zone)), c.iso) << c.name;
  }
}

TEST(DateKeys, ReadOnlyCalendarDates) {
  // A leap day is read only in a leap year, and month and day each need two digits.
  EXPECT_EQ(read_local_date("2028-02-29"), day_of(2028, 2, 29));
  EXPECT_EQ(read_local_date("2026-02-29"), std::nullopt);
  EXPECT_EQ(read_local_date("2026-2-28"), std::nullopt);
  EXPECT_EQ(read_local_date("2026-02-2x"), std::nullopt);
  // Years below 1000 are padded to four digits.
  EXPECT_EQ(format_date_key(day_of(987, 3, 4)), "0987-03-04");
}

}  // namespace
}  // namespace tolvik
