// Named time zones for tests, loaded once, and instants of local wall times in them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <date/date.h>

#include "records/local_zone.hpp"

namespace tolvik::testing {

inline const LocalZone& zone(const std::string& name) {
  static std::map<std::string, std::unique_ptr<LocalZone>> zones;
  auto found = zones.find(name);
  if (found == zones.end()) {
    auto loaded = named_zone(name);
    if (!loaded) throw std::runtime_error(loaded.error());
    found = zones.emplace(name, std::move(loaded).value()).first;
  }
  return *found->second;
}

inline date::local_days day_of(int y, unsigned m, unsigned d) {
  return date::local_days(date::year{y} / date::month{m} / date::day{d});
}

// The instant of a wall time; the earlier one when it occurs twice, a failure inside a gap.
inline std::int64_t local_ms(const LocalZone& z, date::local_days day, int hour, int minute,
                             int second = 0) {
  const date::local_seconds local =
      day + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
  const LocalTimeInfo info = z.lookup(local);
  if (info.kind == LocalTimeInfo::Kind::nonexistent) throw std::runtime_error("wall time in a gap");
  const auto offset = std::max(info.first, info.second);
  return std::chrono::duration_cast<std::chrono::milliseconds>(local.time_since_epoch() - offset)
      .count();
}

inline std::int64_t utc_ms(date::local_days day, int hour, int minute) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             (day + std::chrono::hours(hour) + std::chrono::minutes(minute)).time_since_epoch())
      .count();
}

}  // namespace tolvik::testing
