// The runtime's own notices: the end of the running timer phase and the three bedtime notices,
// and the checks that decide, just before showing one, whether it still stands.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "features/nudges/nudge.hpp"
#include "records/interface.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

// Whether a data file has a problem; runtime issues do not count. Such a problem holds back the
// notices below and the check-in and streak notices.
bool has_data_problem(const Snapshot& folder);

// "Focus session done" or "Break over", due at the running timer's planned end.
std::optional<Nudge> build_timer_phase_notice(const Snapshot& snapshot, std::int64_t now_ms);

// "Night routine", "No phone time" and "Bedtime", those still ahead, in that order.
std::vector<Nudge> build_bedtime_notices(const Snapshot& snapshot, std::int64_t now_ms,
                                         const LocalZone& zone);

// `folder` is the data folder as its files stand now (nothing settled or derived).
bool is_timer_phase_notice_valid(const Nudge& notice, const Snapshot& folder);

// `snapshot` is the one the pending notices were planned from.
bool is_bedtime_notice_valid(const Nudge& notice, const Snapshot& folder, const Snapshot& snapshot,
                             std::int64_t now_ms, const LocalZone& zone);

}  // namespace tolvik
