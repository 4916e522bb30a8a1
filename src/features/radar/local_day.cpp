/*
 * Converts local wall-clock times to epoch milliseconds through the zone's lookup, and from that
 * finds where a local day begins and the radar's three window bounds. A day start tries 00:00
 * through 03:00 in turn, to get past a clock change at midnight. When none of those exists, it
 * falls back to the day's UTC midnight.
 */
#include "features/radar/local_day.hpp"

namespace tolvik {

std::optional<int64_t> local_instant_ms(const LocalZone& zone, date::local_seconds local) {
  const LocalTimeInfo info = zone.lookup(local);
  if (info.kind == LocalTimeInfo::Kind::nonexistent) return std::nullopt;
  // Of a repeated time, the offset before the transition gives the earlier instant.
  const auto seconds = local.time_since_epoch() - info.first;
  return std::chrono::duration_cast<std::chrono::milliseconds>(seconds).count();
}

std::optional<int64_t> local_day_start_ms(const LocalZone& zone, date::local_days day) {
  for (int hour = 0; hour <= 3; ++hour) {
    if (auto start = local_instant_ms(zone, date::local_seconds(day) + std::chrono::hours(hour))) {
      return start;
    }
  }
  return std::nullopt;
}

int64_t local_day_start_or_utc_ms(const LocalZone& zone, date::local_days day) {
  if (auto start = local_day_start_ms(zone, day)) return *start;
  // The day's date read as UTC midnight, so a window bound always exists.
  return std::chrono::duration_cast<std::chrono::milliseconds>(day.time_since_epoch()).count();
}

RadarWindow radar_window(const LocalZone& zone, date::local_days today, const RadarConfig& config) {
  return RadarWindow{
      local_day_start_or_utc_ms(zone, today),
      local_day_start_or_utc_ms(zone, today + date::days(config.days_ahead)),
      local_day_start_or_utc_ms(zone, today - date::days(config.overdue_days_back)),
  };
}

}  // namespace tolvik
