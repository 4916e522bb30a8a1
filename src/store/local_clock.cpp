/*
 * Turns millisecond instants of the store's clock into local wall-clock time for a LocalZone and
 * formats folder stamps, backup stamps and local dates from it; every formatter goes through
 * local_time_of.
 */
#include "store/local_clock.hpp"

namespace tolvik {

date::local_time<std::chrono::milliseconds> local_time_of(const LocalZone& zone,
                                                          std::int64_t instant_ms) {
  const date::sys_time<std::chrono::milliseconds> instant{std::chrono::milliseconds(instant_ms)};
  // floor, not truncation, keeps the leftover non-negative: -500 ms becomes -1 s plus 500 ms, and
  // only the whole seconds pass through the zone.
  const auto whole = std::chrono::floor<std::chrono::seconds>(instant);
  return zone.to_local(whole) + (instant - whole);
}

std::string format_folder_stamp(const LocalZone& zone, std::int64_t instant_ms) {
  return date::format("%Y%m%d-%H%M%S",
                      std::chrono::floor<std::chrono::seconds>(local_time_of(zone, instant_ms)));
}

std::string format_backup_stamp(const LocalZone& zone, std::int64_t instant_ms) {
  // With millisecond precision %S writes "SS.mmm".
  return date::format("%Y%m%dT%H%M%S", local_time_of(zone, instant_ms));
}

date::local_days local_day_of(const LocalZone& zone, std::int64_t instant_ms) {
  return std::chrono::floor<date::days>(local_time_of(zone, instant_ms));
}

std::string format_local_date(const LocalZone& zone, std::int64_t instant_ms) {
  return date::format("%Y-%m-%d", local_day_of(zone, instant_ms));
}

}  // namespace tolvik
