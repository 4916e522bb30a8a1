// Reminder planning: every enabled feature's upcoming notices, and the re-check of a feature
// notice just before it is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "features/nudges/nudge.hpp"
#include "records/features.hpp"
#include "records/interface.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

// The radar's due alerts for these features at this moment. The radar module supplies it; an
// empty function plans no radar alerts.
using RadarNudgeSource = std::function<std::vector<Nudge>(
    const Features& features, std::int64_t now_ms, const LocalZone& zone)>;

// The radar's alerts, then the chimes, check-ins, streak saver and movement nudges of the
// features that are on, each planner's notices after `now_ms`. Not sorted by time.
std::vector<Nudge> collect_due_nudges(const Snapshot& snapshot, std::int64_t now_ms,
                                      const LocalZone& zone, const RadarNudgeSource& radar);

// Whether planning against the folder as it stands now, one millisecond before the notice,
// would plan it again with the same id and time. Timer and bedtime notices have their own
// checks and answer false here.
bool is_nudge_still_due(const Nudge& nudge, const Snapshot& folder, const LocalZone& zone,
                        const RadarNudgeSource& radar);

}  // namespace tolvik
