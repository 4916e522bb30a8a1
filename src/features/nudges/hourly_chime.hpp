// The hourly chime: a notice on every whole local hour outside the quiet hours, telling the time
// and, with the sleep module on, how long until bed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/nudges/nudge.hpp"
#include "records/features.hpp"
#include "records/interface.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

// The slot grid: every quarter hour since the epoch, which holds every whole local hour of
// zones whose offsets are whole quarter hours.
inline constexpr std::int64_t kChimeSlotMs = 900'000;
// The first slot and the 96 after it: exactly 24 hours.
inline constexpr int kChimeSlots = 97;

// Minutes of the day from `start` (included) to `end` (excluded); past midnight when start > end.
struct QuietHours {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// None (every hour chimes) when either time does not read.
std::optional<QuietHours> read_quiet_hours(const HourlyChimeConfig& config);

// The next kept slot from slot number `index` on, advancing `index` past it; none once the
// 97 slots are used up.
std::optional<std::int64_t> next_chime_time(std::int64_t first_slot_ms,
                                            const std::optional<QuietHours>& quiet, int& index,
                                            const LocalZone& zone);

std::vector<Nudge> build_chime_nudges(const Snapshot& snapshot,
                                      const std::vector<std::int64_t>& slots,
                                      const LocalZone& zone);

// "7h 5m until bed", "45m until bed", "Past bedtime", or empty (sleep module off, targets
// unresolved, or before the day's wake target). Minutes are cut, never rounded.
std::string format_time_until_bed(const Snapshot& snapshot, std::int64_t instant_ms,
                                  const LocalZone& zone);

// The chimes after `now_ms` within the next 24 hours, in time order.
std::vector<Nudge> schedule_hourly_chimes(const Snapshot& snapshot, std::int64_t now_ms,
                                          const LocalZone& zone);

}  // namespace tolvik
