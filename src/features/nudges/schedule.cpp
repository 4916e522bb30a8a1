/*
 * Gathers every enabled feature's upcoming notices into one unsorted list, and checks a feature
 * notice against current data before it is shown. is_nudge_still_due replans through
 * collect_due_nudges at one millisecond before the notice's time. Planners keep only instants
 * after now_ms, so an unchanged notice comes back with the same id and time.
 */
#include "features/nudges/schedule.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "features/clock/clock.hpp"
#include "features/nudges/check_ins.hpp"
#include "features/nudges/hourly_chime.hpp"
#include "features/nudges/movement.hpp"
#include "features/streak/streak_saver.hpp"

namespace tolvik {
namespace {

// Moves the planner's notices onto the end, keeping their order.
void append(std::vector<Nudge>& to, std::vector<Nudge> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

std::vector<Nudge> collect_due_nudges(const Snapshot& snapshot, std::int64_t now_ms,
                                      const LocalZone& zone, const RadarNudgeSource& radar) {
  const Features& features = snapshot.preferences.features;
  std::vector<Nudge> nudges;
  // With the radar feature on but an empty source, no radar alerts are planned.
  if (feature_enabled(features, kRadarKey) && radar) append(nudges, radar(features, now_ms, zone));
  if (feature_enabled(features, kHourlyChimeKey)) {
    append(nudges, schedule_hourly_chimes(snapshot, now_ms, zone));
  }
  if (feature_enabled(features, kCheckInsKey)) {
    append(nudges, schedule_check_ins(snapshot, now_ms, zone));
  }
  if (feature_enabled(features, kStreakSaverKey)) {
    append(nudges, schedule_streak_saver(snapshot, now_ms, zone));
  }
  if (feature_enabled(features, kMovementNudgesKey)) {
    append(nudges, schedule_movement_nudges(snapshot, now_ms, zone));
  }
  return nudges;
}

bool is_nudge_still_due(const Nudge& nudge, const Snapshot& folder, const LocalZone& zone,
                        const RadarNudgeSource& radar) {
  if (!nudge.source.feature()) return false;
  if (!feature_enabled(folder.preferences.features, nudge.feature)) return false;
  // Rules out the minimum value first so that nudge.at - 1 cannot overflow.
  if (nudge.at == std::numeric_limits<std::int64_t>::min() || !plannable_instant(nudge.at - 1)) {
    return false;
  }
  const std::vector<Nudge> planned = collect_due_nudges(folder, nudge.at - 1, zone, radar);
  // Both id and time must match, so a notice whose time has moved is no longer due.
  return std::any_of(planned.begin(), planned.end(), [&](const Nudge& again) {
    return again.id == nudge.id && again.at == nudge.at;
  });
}

}  // namespace tolvik
