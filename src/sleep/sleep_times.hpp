// Sleep times in local time: logging a wake or bed time, today's wake time and bedtime from the
// log, the targets and the gradual plan, the tray's countdown text and a plan's first estimate.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <date/date.h>

#include "records/local_zone.hpp"
#include "records/result.hpp"
#include "records/settings.hpp"
#include "records/sleep_data.hpp"

namespace tolvik {

// An instant (milliseconds since the Unix epoch) with the local offset in force at it.
struct LocalInstant {
  std::int64_t ms = 0;
  std::chrono::seconds offset{0};

  date::local_days local_date() const;
  bool operator==(const LocalInstant&) const = default;
};

struct SleepTimes {
  LocalInstant wake_at;
  LocalInstant bed_at;
  // The wake time was derived (no recent logged wake) and still lies ahead.
  bool wake_ahead = false;
};

// The instant of a wall-clock minute on a local date. A time that occurs twice takes its first
// occurrence; a time inside a daylight-saving gap moves forward by the gap's length.
Result<LocalInstant> resolve_local_time(const LocalZone& zone, date::local_days day,
                                        std::uint32_t minute_of_day);

// Records a "wake" or "bed" at a timestamp; a bed time before local noon counts for the day
// before.
Status log_sleep_entry(SleepData& data, const std::string& entry, std::int64_t timestamp_ms,
                       const LocalZone& zone);

Result<SleepTimes> resolve_sleep_times(const SleepData& data, const SleepSettings& settings,
                                       std::int64_t now_ms, const LocalZone& zone);

// "45m → wake", "7h 5m → bed" or "Past bedtime".
std::string format_sleep_target_text(const SleepTimes& times, std::int64_t now_ms);

// "HH:MM" as minutes after midnight; only for texts the settings check accepted.
std::uint32_t parse_clock_time(const std::string& text);

// The circular mean of the latest `count` entries, so that times around midnight average
// across it; none for an empty map.
std::optional<std::uint32_t> average_minute_of_day(const MinutesByDate& entries,
                                                   std::uint64_t count);

// A plan's starting (wake, bed) from the log; none when no wake is logged.
std::optional<std::pair<std::uint32_t, std::uint32_t>> estimate_sleep_plan(
    const SleepData& data, const SleepSettings& settings);

}  // namespace tolvik
