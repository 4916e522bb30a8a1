/*
 * Builds the runtime's own notices from a snapshot: the end of the running timer phase and up to
 * three bedtime notices, each due at a future instant. The same file holds the checks made just
 * before a notice is shown, against the folder as it stands then. Each notice id carries what it
 * was planned from (the timer's start, or the bed instant), which those checks read back. Both
 * checks refuse while a data file has a problem or while the feature or its alerts are off.
 */
#include "runtime/notices.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "features/clock/clock.hpp"
#include "sleep/sleep_times.hpp"

namespace tolvik {
namespace {

// Timer notice ids are this prefix plus the timer's start; is_timer_phase_notice_valid strips it
// off again to find the timer or its recorded session.
constexpr std::string_view kTimerPrefix = "timer:";

struct BedtimeKind {
  std::string_view kind;
  std::string_view title;
  std::string_view body;
  // A member pointer picks which setting gives the minutes before bed.
  std::uint32_t SleepSettings::*lead;  // null: no lead time
};

// The returned notices follow this order; the runtime loop's stable sort by time keeps it among
// notices due at the same instant.
constexpr BedtimeKind kBedtimeKinds[] = {
    {"routine", "Night routine", "Bed prep time.", &SleepSettings::routine_minutes},
    {"no-phone", "No phone time", "Phone away. Bedtime is approaching.",
     &SleepSettings::no_phone_minutes},
    {"bed", "Bedtime", "Time to sleep so you get your full night.", nullptr},
};

}  // namespace

bool has_data_problem(const Snapshot& folder) {
  // Issues under a file starting with "runtime:" are the runtime's own recorded errors; any other
  // issue counts, and an empty list gives false.
  return std::any_of(folder.issues.begin(), folder.issues.end(),
                     [](const DataIssue& issue) { return !issue.file.starts_with("runtime:"); });
}

std::optional<Nudge> build_timer_phase_notice(const Snapshot& snapshot, std::int64_t now_ms) {
  const std::optional<TimerState>& timer = snapshot.focus.state;
  if (!snapshot.preferences.features.focus || !snapshot.settings.focus.alerts || !timer) {
    return std::nullopt;
  }
  // A phase already at or past its planned end gets no notice: planning only looks ahead.
  if (now_ms >= timer->end) return std::nullopt;
  const bool focus = timer->type == "focus";
  Nudge notice;
  // A timer started at 1700 gives the id "timer:1700".
  notice.id = std::string(kTimerPrefix) + std::to_string(timer->start);
  notice.title = focus ? "Focus session done" : "Break over";
  notice.body = focus ? "Nice work. Take a break." : "Ready for the next session?";
  notice.source.value = NudgeSource::FocusTimer{};
  notice.at = timer->end;
  return notice;
}

std::vector<Nudge> build_bedtime_notices(const Snapshot& snapshot, std::int64_t now_ms,
                                         const LocalZone& zone) {
  const SleepSettings& settings = snapshot.settings.sleep;
  if (!snapshot.preferences.features.sleep || !settings.bedtime_alerts) return {};
  if (!plannable_instant(now_ms)) return {};
  const Result<SleepTimes> times = resolve_sleep_times(snapshot.sleep, settings, now_ms, zone);
  // No notices when the sleep times cannot be resolved or when wake_ahead is set.
  if (!times || times->wake_ahead) return {};
  const std::int64_t bed = times->bed_at.ms;
  std::vector<Nudge> notices;
  for (const BedtimeKind& kind : kBedtimeKinds) {
    // The bedtime kind has no lead, so it falls due at the bed instant itself.
    const std::int64_t lead = kind.lead ? std::int64_t{settings.*kind.lead} : 0;
    // With routine_minutes 30, the routine notice falls 30 × kMinuteMs before bed.
    const std::int64_t at = bed - lead * kMinuteMs;
    // A lead already passed skips only its own kind; later kinds can still be planned.
    if (now_ms >= at) continue;
    Nudge& notice = notices.emplace_back();
    // All three kinds end in ":" plus the same bed instant, which is_bedtime_notice_valid matches.
    notice.id = std::string(kind.kind) + ":" + std::to_string(bed);
    notice.title = kind.title;
    notice.body = kind.body;
    notice.source.value = NudgeSource::Bedtime{};
    notice.at = at;
  }
  return notices;
}

bool is_timer_phase_notice_valid(const Nudge& notice, const Snapshot& folder) {
  if (has_data_problem(folder)) return false;
  if (!folder.preferences.features.focus || !folder.settings.focus.alerts) return false;
  if (!notice.id.starts_with(kTimerPrefix)) return false;
  const std::string start = notice.id.substr(kTimerPrefix.size());
  const std::optional<TimerState>& timer = folder.focus.state;
  // The timer still running matches by its start and its planned end.
  if (timer && std::to_string(timer->start) == start && timer->end == notice.at) return true;
  // Otherwise the phase must have ended: look up the recorded session under the same start string.
  if (!folder.focus.sessions) return false;
  const auto session = folder.focus.sessions->find(start);
  // A timer stopped early was recorded with an earlier end than the one planned.
  return session != folder.focus.sessions->end() && session->second.end == notice.at;
}

bool is_bedtime_notice_valid(const Nudge& notice, const Snapshot& folder, const Snapshot& snapshot,
                             std::int64_t now_ms, const LocalZone& zone) {
  if (has_data_problem(folder)) return false;
  const SleepSettings& settings = folder.settings.sleep;
  if (!folder.preferences.features.sleep || !settings.bedtime_alerts) return false;
  // Sleep data and settings unchanged since planning: the bed instant cannot have moved, so
  // nothing is recomputed.
  if (folder.sleep == snapshot.sleep && settings == snapshot.settings.sleep) return true;
  if (!plannable_instant(now_ms)) return false;
  const Result<SleepTimes> times = resolve_sleep_times(folder.sleep, settings, now_ms, zone);
  // Otherwise the bed instant is resolved again from the folder, and the notice stands only if its
  // id still ends with it.
  return times && notice.id.ends_with(":" + std::to_string(times->bed_at.ms));
}

}  // namespace tolvik
