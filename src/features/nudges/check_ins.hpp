// Check-ins: a morning notice to plan the day and an evening notice listing the tasks still open.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "features/nudges/nudge.hpp"
#include "records/interface.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

struct CheckIn {
  std::string_view kind;  // "morning" or "evening"
  std::int64_t at = 0;
};

// None for an evening without open tasks or outside the habit list's dates.
std::optional<Nudge> build_check_in_nudge(const Snapshot& snapshot, const CheckIn& check_in,
                                          const LocalZone& zone);

// The check-ins of yesterday, today and tomorrow after `now_ms`, in time order.
std::vector<Nudge> schedule_check_ins(const Snapshot& snapshot, std::int64_t now_ms,
                                      const LocalZone& zone);

}  // namespace tolvik
