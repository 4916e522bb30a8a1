// Where a local calendar day begins, as the radar counts days, and the radar's time window.
#pragma once

#include <cstdint>
#include <optional>

#include <date/date.h>

#include "records/features.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

// The first of 00:00, 01:00, 02:00 and 03:00 that exists on the day (the earlier instant of a
// repeated time); none when all four fall into a gap.
std::optional<int64_t> local_day_start_ms(const LocalZone& zone, date::local_days day);
// The same, with midnight UTC of the day when none of the four exists.
int64_t local_day_start_or_utc_ms(const LocalZone& zone, date::local_days day);

// The window of one day's listing: R (start of today), U (start of today + daysAhead) and
// W (start of today - overdueDaysBack).
struct RadarWindow {
  int64_t start = 0;
  int64_t end = 0;
  int64_t overdue_start = 0;
};
RadarWindow radar_window(const LocalZone& zone, date::local_days today, const RadarConfig& config);

// The instant of a local wall-clock time: the earlier one of a repeated time, none in a gap.
std::optional<int64_t> local_instant_ms(const LocalZone& zone, date::local_seconds local);

}  // namespace tolvik
