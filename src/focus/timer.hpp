// The focus timer rules: starting a timer, ending it with its credit recorded in the session
// ledger, and the habit tasks that enough credited focus ticks off.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/focus_data.hpp"
#include "records/local_zone.hpp"
#include "records/result.hpp"
#include "records/settings.hpp"

namespace tolvik {

// Date text to the task names ticked off that day, in order.
using ThresholdTasks = std::map<std::string, std::vector<std::string>>;

// Ends the running timer (none: credits 0), records its session and recomputes the days.
// Answers the minutes credited.
Result<std::uint32_t> finish_focus_timer(FocusData& data, std::int64_t now_ms,
                                         std::uint32_t block_minutes, const LocalZone& zone);

// Starts a timer of "focus" or "break" for 1 to 240 minutes; an expired timer is settled first.
Status start_focus_timer(FocusData& data, const std::string& timer_type, std::uint32_t minutes,
                         const std::optional<std::string>& task, std::int64_t now_ms,
                         std::uint32_t block_minutes, const LocalZone& zone);

// The active habit tasks whose focus credit on a date reached their threshold.
ThresholdTasks collect_threshold_tasks(const std::optional<FocusSessions>& sessions,
                                       const Settings& settings);

}  // namespace tolvik
