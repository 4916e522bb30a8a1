/*
 * Plans stand-up reminders. schedule_movement_nudges lays candidate instants every interval
 * minutes through the active window on yesterday, today and tomorrow, and keeps those after now
 * and within 24 hours. It sorts them and drops repeated instants. build_movement_nudges then drops
 * each slot movement_nudge_allowed refuses and turns the rest into notices. The check reads the
 * snapshot's focus timer and resolves the sleep times for each slot's own instant.
 */
#include "features/nudges/movement.hpp"

#include <algorithm>
#include <string>

#include "features/clock/clock.hpp"
#include "sleep/sleep_times.hpp"

namespace tolvik {

bool movement_nudge_allowed(const Snapshot& snapshot, std::int64_t slot_ms, const LocalZone& zone) {
  const Features& features = snapshot.preferences.features;
  const std::optional<TimerState>& timer = snapshot.focus.state;
  // Only a timer whose type is "focus", with the focus feature on, blocks slots, and only those
  // before its end; a break phase blocks nothing.
  if (features.focus && timer && timer->type == "focus" && slot_ms < timer->end) return false;
  if (!features.sleep) return true;
  const SleepSettings& settings = snapshot.settings.sleep;
  const Result<SleepTimes> times = resolve_sleep_times(snapshot.sleep, settings, slot_ms, zone);
  if (!times || times->wake_ahead) return true;
  // Example: routine 30 and no-phone 60 give a 60-minute wind-down, so with bed at 23:00, slots
  // from 22:00 on are refused.
  const std::int64_t wind_down = std::max(settings.routine_minutes, settings.no_phone_minutes);
  return slot_ms < times->bed_at.ms - wind_down * kMinuteMs;
}

std::vector<Nudge> build_movement_nudges(const Snapshot& snapshot,
                                         const std::vector<std::int64_t>& slots,
                                         const LocalZone& zone) {
  const std::uint32_t interval = snapshot.preferences.features.movement_nudges.interval_minutes;
  // A zero interval counts as 1 so the division below is defined; the scheduler already returns
  // nothing for zero.
  const std::int64_t n = interval == 0 ? 1 : interval;
  std::vector<Nudge> nudges;
  for (const std::int64_t slot : slots) {
    if (!movement_nudge_allowed(snapshot, slot, zone)) continue;
    // The tip is (minutes since epoch / interval) mod 8, so a slot's tip stays the same on every
    // replan. Example: minute 1000, interval 45 gives 22, and 22 % 8 = 6. A negative remainder is
    // shifted into 0..7 below.
    const std::int64_t tip = floor_div(floor_div(slot, kMinuteMs), n) % 8;
    Nudge& nudge = nudges.emplace_back();
    nudge.id = std::string(kMovementNudgesKey) + ":" + format_local_iso_minutes(slot, zone);
    nudge.title = "Stand up and stretch";
    nudge.body = movement_tips[static_cast<std::size_t>(tip < 0 ? tip + 8 : tip)];
    nudge.source.value = NudgeSource::Feature{};
    nudge.feature = kMovementNudgesKey;
    nudge.at = slot;
  }
  return nudges;
}

std::vector<Nudge> schedule_movement_nudges(const Snapshot& snapshot, std::int64_t now_ms,
                                            const LocalZone& zone) {
  if (!plannable_instant(now_ms)) return {};
  const MovementNudgesConfig& config = snapshot.preferences.features.movement_nudges;
  const std::optional<std::uint32_t> start = parse_hh_mm(config.active_start);
  const std::optional<std::uint32_t> end = parse_hh_mm(config.active_end);
  if (!start || !end) return {};
  // The window length wraps midnight. Example: 22:00 (1320) to 02:00 (120) gives (120 - 1320 +
  // 1440) % 1440 = 240 minutes. Equal start and end give 0, and so no slots.
  const std::int64_t window = (std::int64_t{*end} - *start + 1440) % 1440;
  if (window == 0 || config.interval_minutes == 0) return {};
  const std::int64_t horizon = now_ms + kDayMs;

  const date::local_days today = local_date_at(now_ms, zone);
  std::vector<std::int64_t> slots;
  // Yesterday is included because its window may cross midnight into the next 24 hours; tomorrow's
  // covers the rest of the horizon.
  for (const date::local_days day : {today - date::days(1), today, today + date::days(1)}) {
    for (std::int64_t j = 0; j < window; j += config.interval_minutes) {
      const std::int64_t minute = *start + j;
      // A minute past 1440 moves to the next day with the remainder as its minute of day. Slots
      // with no instant are skipped.
      const auto at = local_time_at_minute(day + date::days(minute / 1440),
                                           static_cast<std::uint32_t>(minute % 1440), zone);
      if (at && *at > now_ms && *at <= horizon) slots.push_back(*at);
    }
  }
  // Sorting gives time order, and unique drops any instant produced by more than one local time.
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return build_movement_nudges(snapshot, slots, zone);
}

}  // namespace tolvik
