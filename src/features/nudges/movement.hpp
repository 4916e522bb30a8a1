// Movement nudges: a reminder to stand up at a fixed interval through the active hours, each
// with a tip; none during a focus session or the wind-down before bed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "features/nudges/nudge.hpp"
#include "records/interface.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

inline constexpr std::array<std::string_view, 8> movement_tips = {
    "Roll your shoulders and look away from the screen.",
    "A glass of water and a few deep breaths.",
    "Walk to the window and back.",
    "Reach up high, then touch your toes.",
    "Take a short lap around the room.",
    "Shake out your hands and wrists.",
    "Stretch your neck and straighten your back.",
    "Two minutes on your feet is plenty.",
};

// False while a focus timer runs and from the wind-down before bed (the longer of the routine
// and no-phone lead times) on.
bool movement_nudge_allowed(const Snapshot& snapshot, std::int64_t slot_ms, const LocalZone& zone);

// The allowed slots as notices, in the order given.
std::vector<Nudge> build_movement_nudges(const Snapshot& snapshot,
                                         const std::vector<std::int64_t>& slots,
                                         const LocalZone& zone);

// The slots after `now_ms` and at most 24 hours ahead, in time order, each instant once.
std::vector<Nudge> schedule_movement_nudges(const Snapshot& snapshot, std::int64_t now_ms,
                                            const LocalZone& zone);

}  // namespace tolvik
