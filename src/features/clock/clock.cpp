/*
 * Converts between millisecond instants and wall-clock times in a LocalZone, and formats or parses
 * the date and clock texts. Formatting goes through wall_time, which splits an instant into a
 * local day, a second of that day and the zone's offset, then through hand-written digit appends.
 * Parsing accepts only fixed-width digit fields and rejects values out of range.
 */
#include "features/clock/clock.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "focus/ledger.hpp"

namespace tolvik {
namespace {

using std::chrono::seconds;

constexpr std::uint32_t kMinutesPerDay = 1440;
// A gap never lasts longer than this; beyond it the wall time is not in the zone at all.
constexpr std::uint32_t kLongestGapMinutes = 180;

std::optional<std::uint32_t> read_unsigned(std::string_view part) {
  // A leading '+' is skipped; callers pass two-character parts, so the value stays at most 99.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

struct WallTime {
  date::local_days day;
  std::int64_t second_of_day = 0;
  seconds offset{0};
};

WallTime wall_time(std::int64_t instant_ms, const LocalZone& zone) {
  const auto instant =
      date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(instant_ms));
  // Flooring rounds toward earlier time, so -1 ms becomes -1 s and, at a zero offset, falls on the
  // previous day.
  const auto whole = std::chrono::floor<seconds>(instant);
  const seconds offset = zone.offset_at(whole);
  const date::local_seconds local{whole.time_since_epoch() + offset};
  const date::local_days day = std::chrono::floor<date::days>(local);
  return {day, (local - day).count(), offset};
}

void append_digits(std::string& out, unsigned value, int width) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  // Pads with zeros up to width and never cuts: 7 at width 2 gives "07", 12345 at width 4 gives
  // "12345".
  for (int pad = n; pad < width; ++pad) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

// Appends the date as "%Y-%m-%d"; years below 1000 keep four digits. Hand-written because the
// streak walks thousands of days per planning pass.
void append_date(std::string& out, date::local_days day) {
  const date::year_month_day ymd{day};
  const int year = static_cast<int>(ymd.year());
  if (year < 0) out.push_back('-');
  // The sign goes before the padding, so year -5 becomes "-0005".
  append_digits(out, static_cast<unsigned>(year < 0 ? -year : year), 4);
  out.push_back('-');
  append_digits(out, static_cast<unsigned>(ymd.month()), 2);
  out.push_back('-');
  append_digits(out, static_cast<unsigned>(ymd.day()), 2);
}

}  // namespace

date::local_days local_date_at(std::int64_t instant_ms, const LocalZone& zone) {
  return wall_time(instant_ms, zone).day;
}

std::optional<std::uint32_t> parse_hh_mm(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view hours = text.substr(0, colon);
  const std::string_view minutes = text.substr(colon + 1);
  // Both fields must be exactly two characters: "07:30" gives 450 and "23:59" gives 1439, while
  // "7:30" and "24:00" are rejected.
  if (hours.size() != 2 || minutes.size() != 2) return std::nullopt;
  const std::optional<std::uint32_t> h = read_unsigned(hours);
  const std::optional<std::uint32_t> m = read_unsigned(minutes);
  if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
  return *h * 60 + *m;
}

std::optional<std::int64_t> local_time_at_minute(date::local_days day, std::uint32_t minute,
                                                 const LocalZone& zone) {
  // Otherwise each minute from the asked one up to 180 minutes later is tried, and the first that
  // exists in the zone wins.
  if (minute >= kMinutesPerDay) return std::nullopt;
  for (std::uint32_t k = 0; k <= kLongestGapMinutes; ++k) {
    const date::local_seconds local = day + std::chrono::minutes(minute + k);
    const LocalTimeInfo info = zone.lookup(local);
    // Example: where clocks jump from 02:00 to 03:00, asking for 02:30 skips k 0 to 29 and answers
    // 03:00. If 181 tries find nothing, the answer is none.
    if (info.kind == LocalTimeInfo::Kind::nonexistent) continue;
    // Of two offsets the larger gives the earlier instant.
    const seconds offset = std::max(info.first, info.second);
    return std::chrono::duration_cast<std::chrono::milliseconds>(local.time_since_epoch() - offset)
        .count();
  }
  return std::nullopt;
}

std::string format_clock_12h(std::int64_t instant_ms, const LocalZone& zone) {
  const WallTime wall = wall_time(instant_ms, zone);
  const std::int64_t hour = wall.second_of_day / 3600;
  const std::int64_t minute = wall.second_of_day / 60 % 60;
  // Hours 0 and 12 show as 12: 00:30 reads "12:30 am", 13:05 "1:05 pm", and 09:00 "9 am", since a
  // zero minute is left out.
  const std::int64_t shown = hour % 12 == 0 ? 12 : hour % 12;
  std::string out;
  append_digits(out, static_cast<unsigned>(shown), 1);
  if (minute != 0) {
    out.push_back(':');
    append_digits(out, static_cast<unsigned>(minute), 2);
  }
  out += wall.second_of_day < 43'200 ? " am" : " pm";
  return out;
}

std::string format_local_iso_minutes(std::int64_t instant_ms, const LocalZone& zone) {
  const WallTime wall = wall_time(instant_ms, zone);
  std::string out;
  out.reserve(24);
  append_date(out, wall.day);
  const std::int64_t offset = wall.offset.count();
  // The offset prints by magnitude after its own sign, so -19,800 seconds gives "-05:30"; leftover
  // seconds are dropped.
  const std::int64_t magnitude = offset < 0 ? -offset : offset;
  out.push_back('T');
  append_digits(out, static_cast<unsigned>(wall.second_of_day / 3600), 2);
  out.push_back(':');
  append_digits(out, static_cast<unsigned>(wall.second_of_day / 60 % 60), 2);
  out.push_back(offset < 0 ? '-' : '+');
  append_digits(out, static_cast<unsigned>(magnitude / 3600), 2);
  out.push_back(':');
  append_digits(out, static_cast<unsigned>(magnitude / 60 % 60), 2);
  return out;
}

bool plannable_instant(std::int64_t instant_ms) {
  // Planners look up to two days either side of the moment they are given.
  constexpr std::int64_t kMargin = 2 * kDayMs;
  // Bounding the instant at half the range keeps the two-day margin from overflowing; the days two
  // days away on both sides must also pass supported_utc_day.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 2;
  return instant_ms > -kLimit && instant_ms < kLimit && supported_utc_day(instant_ms - kMargin) &&
         supported_utc_day(instant_ms + kMargin);
}

std::optional<date::local_days> read_local_date(std::string_view text) {
  // Only the exact "YYYY-MM-DD" shape with digit fields is read; ymd.ok() then rejects impossible
  // dates such as "2017-02-29" or month 13, while "2016-02-29" passes.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t length) -> std::optional<unsigned> {
    unsigned value = 0;
    for (std::size_t i = from; i < from + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  const date::year_month_day ymd{date::year{static_cast<int>(*year)}, date::month{*month},
                                 date::day{*day}};
  if (!ymd.ok()) return std::nullopt;
  return date::local_days{ymd};
}

std::string format_date_key(date::local_days day) {
  std::string out;
  // Eleven characters fit the longest date append_date writes, a negative four-digit year.
  out.reserve(11);
  append_date(out, day);
  return out;
}

}  // namespace tolvik
