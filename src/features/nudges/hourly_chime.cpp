/*
 * Plans the hourly chime notices. schedule_hourly_chimes starts at the first slot boundary after
 * now and keeps calling next_chime_time with a shared index. That function walks up to kChimeSlots
 * slots and returns only those that fall on a whole local hour outside quiet hours.
 * build_chime_nudges then turns each kept slot into a notice titled with the 12-hour clock time.
 * The body gives the time until bed.
 */
#include "features/nudges/hourly_chime.hpp"

#include "features/clock/clock.hpp"
#include "sleep/sleep_times.hpp"

namespace tolvik {
namespace {

// Equal start and end mean no quiet hours. Otherwise the range may wrap midnight: 22:00–07:00
// quiets minutes 1320 and above and minutes below 420.
bool is_quiet(const std::optional<QuietHours>& quiet, std::uint32_t minute) {
  if (!quiet || quiet->start == quiet->end) return false;
  if (quiet->start < quiet->end) return quiet->start <= minute && minute < quiet->end;
  return minute >= quiet->start || minute < quiet->end;
}

}  // namespace

std::optional<QuietHours> read_quiet_hours(const HourlyChimeConfig& config) {
  const std::optional<std::uint32_t> start = parse_hh_mm(config.quiet_start);
  const std::optional<std::uint32_t> end = parse_hh_mm(config.quiet_end);
  if (!start || !end) return std::nullopt;
  return QuietHours{*start, *end};
}

std::optional<std::int64_t> next_chime_time(std::int64_t first_slot_ms,
                                            const std::optional<QuietHours>& quiet, int& index,
                                            const LocalZone& zone) {
  // index is both input and output. Each call resumes after the slot it last examined, and the
  // caller's loop stops once index reaches kChimeSlots.
  while (index < kChimeSlots) {
    const std::int64_t slot = first_slot_ms + index * kChimeSlotMs;
    ++index;
    if (!plannable_instant(slot)) continue;
    const auto whole = date::sys_seconds(std::chrono::seconds(floor_div(slot, 1000)));
    const std::int64_t local = (whole.time_since_epoch() + zone.offset_at(whole)).count();
    // Floor division keeps the second of day within 0..86399 even for local times before the
    // epoch.
    const std::int64_t second_of_day = local - floor_div(local, 86'400) * 86'400;
    // A slot must fall exactly on a local hour, so a zone with a half-hour offset chimes at its
    // own whole hours.
    if (second_of_day % 3600 != 0) continue;
    if (is_quiet(quiet, static_cast<std::uint32_t>(second_of_day / 60))) continue;
    return slot;
  }
  return std::nullopt;
}

std::vector<Nudge> build_chime_nudges(const Snapshot& snapshot,
                                      const std::vector<std::int64_t>& slots,
                                      const LocalZone& zone) {
  const bool sound = snapshot.preferences.features.hourly_chime.sound;
  std::vector<Nudge> nudges;
  nudges.reserve(slots.size());
  for (const std::int64_t slot : slots) {
    Nudge& nudge = nudges.emplace_back();
    nudge.id = std::string(kHourlyChimeKey) + ":" + format_local_iso_minutes(slot, zone);
    nudge.title = "It's " + format_clock_12h(slot, zone);
    nudge.body = format_time_until_bed(snapshot, slot, zone);
    // The source records whether the chime is set to sound or stay silent.
    nudge.source.value = NudgeSource::Feature{sound ? "sound" : "silent"};
    nudge.feature = kHourlyChimeKey;
    nudge.at = slot;
  }
  return nudges;
}

std::string format_time_until_bed(const Snapshot& snapshot, std::int64_t instant_ms,
                                  const LocalZone& zone) {
  if (!snapshot.preferences.features.sleep) return "";
  const Result<SleepTimes> times =
      resolve_sleep_times(snapshot.sleep, snapshot.settings.sleep, instant_ms, zone);
  if (!times || times->wake_ahead) return "";
  // On or after bedtime the body reads "Past bedtime". With sleep times unresolved or wake_ahead
  // set, the body is empty.
  if (instant_ms >= times->bed_at.ms) return "Past bedtime";
  const std::int64_t seconds = (times->bed_at.ms - instant_ms) / 1000;
  // Under an hour shows minutes only; 5400 seconds give "1h 30m until bed".
  const std::string amount = seconds < 3600 ? std::to_string(seconds / 60) + "m"
                                            : std::to_string(seconds / 3600) + "h " +
                                                  std::to_string(seconds / 60 % 60) + "m";
  return amount + " until bed";
}

std::vector<Nudge> schedule_hourly_chimes(const Snapshot& snapshot, std::int64_t now_ms,
                                          const LocalZone& zone) {
  if (!plannable_instant(now_ms)) return {};
  const std::optional<QuietHours> quiet =
      read_quiet_hours(snapshot.preferences.features.hourly_chime);
  // The next multiple of kChimeSlotMs strictly after now, so a now that lies exactly on a boundary
  // skips that boundary.
  const std::int64_t first = (floor_div(now_ms, kChimeSlotMs) + 1) * kChimeSlotMs;
  std::vector<std::int64_t> slots;
  int index = 0;
  while (const std::optional<std::int64_t> slot = next_chime_time(first, quiet, index, zone)) {
    slots.push_back(*slot);
  }
  return build_chime_nudges(snapshot, slots, zone);
}

}  // namespace tolvik
