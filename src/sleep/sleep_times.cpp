/*
 * Turns logged wake and bed times into today's wake instant and bedtime in a local zone.
 * log_sleep_entry stores minutes of day under local date strings. resolve_sleep_times reads them
 * back: it prefers a recent logged wake, and otherwise derives one from the average, the target,
 * or a plan that steps toward the target each day. Wall-clock minutes become instants through
 * resolve_local_time, which shifts times that fall in a daylight-saving gap.
 * format_sleep_target_text turns the result into a countdown.
 */
#include "sleep/sleep_times.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "focus/ledger.hpp"

namespace tolvik {
namespace {

using std::chrono::seconds;

constexpr std::int64_t kMinutesPerDay = 1440;
constexpr std::int64_t kHalfDay = 720;
constexpr std::int64_t kHourMs = 3'600'000;
// Only the wakes of the three last dates in the map can count as the current day's wake.
constexpr int kRecentWakes = 3;
// A logged wake stays current while less than awake_hours plus these hours have passed since it.
constexpr double kAwakeSlackHours = 6.0;

std::int64_t wrap_minutes(std::int64_t minutes) {
  // The remainder keeps the sign of its dividend, so one more day and a second remainder map
  // negatives into 0..1439; for example, -30 becomes 1410.
  return ((minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
}

std::int64_t round_half_up(double value) {
  // Halves round up, even below zero: 2.5 gives 3, and -2.5 gives -2.
  return static_cast<std::int64_t>(std::floor(value + 0.5));
}

// The shortest way around the clock from one minute of day to another, in -720..719.
std::int64_t clock_difference(std::int64_t from, std::int64_t to) {
  // Example across midnight: from 1430 to 10 gives wrap(10 - 1430 + 720) - 720 = 740 - 720 = 20
  // minutes forward.
  return wrap_minutes(to - from + kHalfDay) - kHalfDay;
}

// Moves `from` toward `to` the shortest way round, by at most `reach` minutes.
std::uint32_t step_toward(std::int64_t from, std::int64_t to, std::int64_t reach) {
  const std::int64_t d = clock_difference(from, to);
  const std::int64_t step = std::min(std::abs(d), reach);
  // Example: from 420 toward 390 with reach 15 gives d = -30 and a step of 15, so 405. A reach at
  // least |d| lands exactly on `to`, and a reach of 0 leaves `from`.
  return static_cast<std::uint32_t>(wrap_minutes(from + (d < 0 ? -step : step)));
}

LocalInstant at_instant(const LocalZone& zone, std::int64_t ms) {
  // Flooring, not truncating, keeps a time just before the epoch in the earlier second, so the
  // offset is looked up at the right moment.
  const date::sys_seconds whole = std::chrono::floor<seconds>(
      date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  return {ms, zone.offset_at(whole)};
}

// The one instant of a wall-clock time (the first of two), or none inside a gap.
std::optional<std::pair<std::int64_t, seconds>> resolve_wall_clock(const LocalZone& zone,
                                                                   date::local_seconds local) {
  const LocalTimeInfo info = zone.lookup(local);
  if (info.kind == LocalTimeInfo::Kind::nonexistent) return std::nullopt;
  // Of two offsets the larger gives the earlier instant.
  const seconds offset = std::max(info.first, info.second);
  // UTC is the wall clock minus the offset; for example, 02:30 at +02:00 gives 00:30 UTC.
  const seconds instant = local.time_since_epoch() - offset;
  return std::make_pair(std::chrono::duration_cast<std::chrono::milliseconds>(instant).count(),
                        offset);
}

// Reads "%Y-%m-%d" (four-digit year).
Result<date::local_days> read_date(const std::string& text) {
  const auto number = [&](std::size_t from, std::size_t length, int& out) {
    const char* first = text.data() + from;
    const auto [end, error] = std::from_chars(first, first + length, out);
    // Each field must be digits that fill its whole width, so "7a" in a two-digit field fails.
    return error == std::errc() && end == first + length;
  };
  int year = 0, month = 0, day = 0;
  // The size test runs first, so that the indexing and the fixed-width reads stay inside the text.
  const bool read = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                    number(0, 4, year) && number(5, 2, month) && number(8, 2, day);
  const date::year_month_day ymd{date::year{year}, date::month(static_cast<unsigned>(month)),
                                 date::day(static_cast<unsigned>(day))};
  if (!read || !ymd.ok()) return fail("Invalid date `" + text + "`");
  return date::local_days(ymd);
}

std::string write_date(date::local_days day) {
  return date::format("%Y-%m-%d", day);
}

std::int64_t whole_days_since(date::local_days start, date::local_days day) {
  // A start later than the day counts as zero days, so a plan that has not begun yet stays at its
  // starting times.
  return std::max<std::int64_t>(0, (day - start).count());
}

}  // namespace

date::local_days LocalInstant::local_date() const {
  const auto local = date::local_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)) +
                     std::chrono::duration_cast<std::chrono::milliseconds>(offset);
  // The offset is added to the UTC milliseconds before flooring to days, so the date is the local
  // one.
  return std::chrono::floor<date::days>(local);
}

Result<LocalInstant> resolve_local_time(const LocalZone& zone, date::local_days day,
                                        std::uint32_t minute_of_day) {
  if (minute_of_day >= kMinutesPerDay) return fail("Invalid sleep time");
  const date::local_seconds local = day + std::chrono::minutes(minute_of_day);
  if (auto found = resolve_wall_clock(zone, local))
    return LocalInstant{found->first, found->second};

  std::optional<seconds> before, after;
  // For a minute in a gap, the nearest valid minutes before and after are searched for up to a day
  // apart; the difference of their offsets is the gap's length. For example, 02:30 in a gap from
  // +01:00 to +02:00 moves one hour to 03:30.
  for (seconds k{60}; k <= seconds{86'400}; k += seconds{60}) {
    if (!before) {
      if (auto found = resolve_wall_clock(zone, local - k)) before = found->second;
    }
    if (!after) {
      if (auto found = resolve_wall_clock(zone, local + k)) after = found->second;
    }
    if (before && after) {
      if (auto found = resolve_wall_clock(zone, local + (*after - *before))) {
        return LocalInstant{found->first, found->second};
      }
      // If the shifted time is still invalid, or nothing valid lies within a day on either side,
      // resolution fails.
      break;
    }
  }
  return fail("Cannot resolve local sleep time");
}

Status log_sleep_entry(SleepData& data, const std::string& entry, std::int64_t timestamp_ms,
                       const LocalZone& zone) {
  if (!supported_utc_day(timestamp_ms)) return fail("Invalid sleep timestamp");
  const date::sys_seconds whole = std::chrono::floor<seconds>(
      date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(timestamp_ms)));
  const date::local_seconds local = zone.to_local(whole);
  const date::local_days day = std::chrono::floor<date::days>(local);
  const auto time = date::make_time(local - day);
  const auto minute =
      static_cast<std::uint32_t>(time.hours().count() * 60 + time.minutes().count());
  if (entry == "bed") {
    date::local_days bed_day = day;
    // Bed times before local noon are stored under the previous date; for example, a bed at 00:40
    // is kept as minute 40 of the day before.
    if (time.hours().count() < 12) {
      bed_day = day - date::days(1);
      if (!date::year_month_day(bed_day).ok()) return fail("Date overflow");
    }
    // A second entry for the same date replaces the first.
    data.beds[write_date(bed_day)] = minute;
    return {};
  }
  if (entry == "wake") {
    data.wakes[write_date(day)] = minute;
    return {};
  }
  return fail("Invalid sleep entry");
}

std::uint32_t parse_clock_time(const std::string& text) {
  const auto number = [&](std::size_t from, std::size_t to) {
    std::uint32_t value = 0;
    std::from_chars(text.data() + std::min(from, text.size()),
                    text.data() + std::min(to, text.size()), value);
    return value;
  };
  // Hours come from the first two characters and minutes from index 3 to the end, so "07:45" gives
  // 465. The bounds are clamped to the text, and a field that does not parse counts as 0.
  return number(0, 2) * 60 + number(3, text.size());
}

std::optional<std::uint32_t> average_minute_of_day(const MinutesByDate& entries,
                                                   std::uint64_t count) {
  if (entries.empty() || count == 0) return std::nullopt;
  double sines = 0, cosines = 0;
  std::uint64_t taken = 0;
  for (auto entry = entries.rbegin(); entry != entries.rend() && taken < count; ++entry, ++taken) {
    // Each minute becomes an angle on the circle. The summed unit vectors give the mean direction,
    // so 1430 and 10 average to 0 rather than 720.
    const double angle = entry->second / 1440.0 * 2 * std::numbers::pi;
    sines += std::sin(angle);
    cosines += std::cos(angle);
  }
  const double minutes = std::atan2(sines, cosines) / (2 * std::numbers::pi) * 1440.0;
  // atan2 returns a value in -π..π, so negative minutes and a rounding up to 1440 are wrapped back
  // into 0..1439.
  return static_cast<std::uint32_t>(wrap_minutes(round_half_up(minutes)));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> estimate_sleep_plan(
    const SleepData& data, const SleepSettings& settings) {
  const std::optional<std::uint32_t> wake =
      average_minute_of_day(data.wakes, settings.average_days);
  if (!wake) return std::nullopt;
  std::optional<std::uint32_t> bed = average_minute_of_day(data.beds, settings.average_days);
  if (!bed) {
    bed = static_cast<std::uint32_t>(
        wrap_minutes(round_half_up(*wake - 60.0 * settings.sleep_hours)));
  }
  return std::make_pair(*wake, *bed);
}

Result<SleepTimes> resolve_sleep_times(const SleepData& data, const SleepSettings& settings,
                                       std::int64_t now_ms, const LocalZone& zone) {
  std::optional<LocalInstant> recent;
  int examined = 0;
  for (auto entry = data.wakes.rbegin(); entry != data.wakes.rend() && examined < kRecentWakes;
       ++entry, ++examined) {
    const Result<date::local_days> day = read_date(entry->first);
    // An unreadable date or an unresolvable time among the examined wakes fails the whole call.
    if (!day) return day.failure();
    const Result<LocalInstant> at = resolve_local_time(zone, *day, entry->second);
    if (!at) return at.failure();
    // Example: awake_hours 16 with a wake at 07:00 and now at 23:30 gives 16.5 < 22, so that wake
    // counts.
    const bool candidate = at->ms <= now_ms && static_cast<double>(now_ms - at->ms) / kHourMs <
                                                   settings.awake_hours + kAwakeSlackHours;
    if (candidate && (!recent || at->ms > recent->ms)) recent = *at;
  }

  const std::int64_t target_wake = parse_clock_time(settings.target_wake);
  const std::int64_t target_bed =
      settings.target_bed.empty()
          ? wrap_minutes(round_half_up(target_wake - 60.0 * settings.sleep_hours))
          : parse_clock_time(settings.target_bed);

  SleepTimes times;
  std::optional<date::local_days> plan_start;
  if (data.plan) {
    Result<date::local_days> start = read_date(data.plan->start);
    if (!start) return start.failure();
    plan_start = *start;
  }
  if (recent) {
    times.wake_at = *recent;
  } else {
    std::uint32_t wake_minute = 0;
    const date::local_days today = at_instant(zone, now_ms).local_date();
    if (!data.plan) {
      wake_minute = data.wakes.empty() ? static_cast<std::uint32_t>(target_wake)
                                       : *average_minute_of_day(data.wakes, settings.average_days);
    } else {
      const std::int64_t days = whole_days_since(*plan_start, today);
      // The plan's wake moves toward the target by step_minutes for each whole day since the plan
      // began; for example, 480 toward 420 with 10 per day after 3 days gives 450.
      wake_minute = step_toward(data.plan->wake, target_wake,
                                days * static_cast<std::int64_t>(settings.step_minutes));
    }
    Result<LocalInstant> wake_at = resolve_local_time(zone, today, wake_minute);
    if (!wake_at) return wake_at.failure();
    times.wake_at = *wake_at;
    times.wake_ahead = wake_at->ms > now_ms;
  }

  if (!data.plan) {
    const auto awake_ms = static_cast<std::int64_t>(settings.awake_hours * kHourMs);
    // Without a plan, bedtime is simply the wake plus the awake hours, with the offset in force at
    // that moment.
    times.bed_at = at_instant(zone, times.wake_at.ms + awake_ms);
    return times;
  }
  date::local_days day = times.wake_at.local_date();
  const std::int64_t steps =
      (whole_days_since(*plan_start, day) + 1) * static_cast<std::int64_t>(settings.step_minutes);
  const std::uint32_t bed_minute = step_toward(data.plan->bed, target_bed, steps);
  for (;;) {
    Result<LocalInstant> bed_at = resolve_local_time(zone, day, bed_minute);
    if (!bed_at) return bed_at.failure();
    // The first date, starting at the wake's date, whose bed instant falls at least an hour after
    // the wake is taken; a 00:30 bedtime after a 07:00 wake moves to the next date.
    if (bed_at->ms - times.wake_at.ms > kHourMs - 1) {
      times.bed_at = *bed_at;
      return times;
    }
    day += date::days(1);
    if (!date::year_month_day(day).ok()) return fail("Date overflow");
  }
}

std::string format_sleep_target_text(const SleepTimes& times, std::int64_t now_ms) {
  const LocalInstant& target = times.wake_ahead ? times.wake_at : times.bed_at;
  const std::int64_t whole_seconds = (target.ms - now_ms) / 1000;
  // Seconds are truncated, then rounded to the nearest minute and clamped at 0; for example, 90
  // seconds shows "2m", and 425 minutes shows "7h 5m".
  const auto minutes = std::max<std::int64_t>(0, std::llround(whole_seconds / 60.0));
  const std::string duration =
      minutes < 60 ? std::to_string(minutes) + "m"
                   : std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
  if (times.wake_ahead) return duration + " \u2192 wake";
  if (now_ms >= times.bed_at.ms) return "Past bedtime";
  return duration + " \u2192 bed";
}

}  // namespace tolvik
