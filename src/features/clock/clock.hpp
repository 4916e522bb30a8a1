// The reminders' clock helpers: "HH:MM" settings, wall-clock minutes turned into instants and the
// clock texts of notices, always in the zone given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

#include "records/local_zone.hpp"

namespace tolvik {

inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kDayMs = 86'400'000;

// Division rounded towards minus infinity, for instants before 1970.
constexpr std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return value % divisor != 0 && (value < 0) != (divisor < 0) ? quotient - 1 : quotient;
}

// The local calendar date of an instant.
date::local_days local_date_at(std::int64_t instant_ms, const LocalZone& zone);

// Minutes after midnight of a five-byte "HH:MM" (each half may carry a leading "+"); none for
// anything else, "9:00", "24:00" and the empty text included.
std::optional<std::uint32_t> parse_hh_mm(std::string_view text);

// The instant of a minute of a local date. A minute inside a daylight-saving gap moves to the
// first minute after the gap; a repeated minute takes its earlier instant.
std::optional<std::int64_t> local_time_at_minute(date::local_days day, std::uint32_t minute,
                                                 const LocalZone& zone);

// "9 am", "12 pm", "9:05 am": the instant's local wall time.
std::string format_clock_12h(std::int64_t instant_ms, const LocalZone& zone);

// "2026-03-29T09:00+02:00": the local time to the minute and its UTC offset.
std::string format_local_iso_minutes(std::int64_t instant_ms, const LocalZone& zone);

// Whether planners can work with this instant: its date lies within the represented years.
bool plannable_instant(std::int64_t instant_ms);

// "%Y-%m-%d" with a four-digit year; none when the text is not a calendar date.
std::optional<date::local_days> read_local_date(std::string_view text);

// "%Y-%m-%d".
std::string format_date_key(date::local_days day);

}  // namespace tolvik
