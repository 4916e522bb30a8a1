// LocalZone: the local time zone, passed explicitly wherever local dates and times matter.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include <date/date.h>

#include "records/result.hpp"

namespace tolvik {

// How a wall-clock time maps to instants: once, never (a daylight-saving gap)
// or twice (an overlap). `first` and `second` are the UTC offsets before and
// after the transition; for a unique time both hold the one offset.
struct LocalTimeInfo {
  enum class Kind { unique, nonexistent, ambiguous };
  Kind kind = Kind::unique;
  std::chrono::seconds first{0};
  std::chrono::seconds second{0};
};

class LocalZone {
 public:
  virtual ~LocalZone() = default;
  // UTC offset in force at an instant.
  virtual std::chrono::seconds offset_at(date::sys_seconds instant) const = 0;
  // What a wall-clock time means in this zone.
  virtual LocalTimeInfo lookup(date::local_seconds local) const = 0;

  date::local_seconds to_local(date::sys_seconds instant) const {
    return date::local_seconds{instant.time_since_epoch() + offset_at(instant)};
  }
};

// The zone of this machine (read once, from the system's time zone database).
const LocalZone& system_zone();

// A zone of the time zone database by name ("Europe/Berlin"), for tests and tools.
Result<std::unique_ptr<LocalZone>> named_zone(std::string_view name);

// A zone with one constant offset and no transitions.
std::unique_ptr<LocalZone> fixed_zone(std::chrono::seconds offset);

}  // namespace tolvik
