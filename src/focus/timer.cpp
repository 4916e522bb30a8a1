/*
 * Runs the focus timer over a FocusData record. Starting stores a TimerState; finishing turns it
 * into a session keyed by its start time and recomputes the day totals through the ledger check.
 * Threshold collection sums credited focus per date and task. Start and finish both validate the
 * ledger first, so sessions is present wherever it is dereferenced.
 */
#include "focus/timer.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "focus/ledger.hpp"

namespace tolvik {

Result<std::uint32_t> finish_focus_timer(FocusData& data, std::int64_t now_ms,
                                         std::uint32_t block_minutes, const LocalZone& zone) {
  // This first check also guarantees that data.sessions exists, which the dereference further down
  // relies on.
  if (Status ledger = validate_focus_ledger(data, block_minutes); !ledger) return ledger.failure();
  if (!data.state) return std::uint32_t{0};
  const TimerState timer = std::move(*data.state);
  data.state.reset();

  // Clamps the stop into [start, end]. With start 0, end 1,500,000 (25 minutes) and now 2,000,000,
  // the stop is 1,500,000. A clock reading earlier than start stops at start.
  const std::int64_t stopped = std::min(std::max(now_ms, timer.start), timer.end);
  std::uint32_t credit = 0;
  if (timer.type == "focus" && stopped >= timer.start) {
    // Not negative here, but it may exceed the signed range.
    const std::uint64_t whole_minutes =
        (static_cast<std::uint64_t>(stopped) - static_cast<std::uint64_t>(timer.start)) / 60000;
    credit = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole_minutes, timer.minutes));
  }
  // The session is dated by the local day of its stop, not of its start.
  Result<std::string> date = format_day(stopped, zone);
  if (!date) return date.failure();

  // The decimal start time is the session key, the same text start_focus_timer checks for
  // duplicates.
  const std::string key = std::to_string(timer.start);
  FocusSessions& sessions = *data.sessions;  // present after the ledger check
  // A session with this start is already recorded, so nothing is added and 0 is credited;
  // finishing the same timer twice cannot double its minutes.
  if (sessions.count(key) > 0) {
    credit = 0;
  } else {
    sessions.emplace(key, FocusSession{timer.type, timer.minutes, credit, stopped, std::move(*date),
                                       timer.task});
  }
  // Recomputes the days so the new credit shows up in totals and block counts.
  if (Status ledger = validate_focus_ledger(data, block_minutes); !ledger) return ledger.failure();
  return credit;
}

Status start_focus_timer(FocusData& data, const std::string& timer_type, std::uint32_t minutes,
                         const std::optional<std::string>& task, std::int64_t now_ms,
                         std::uint32_t block_minutes, const LocalZone& zone) {
  if (timer_type != "focus" && timer_type != "break") return fail("Invalid timer type");
  if (minutes < 1 || minutes > 240) return fail("Minutes must be 1\u2013240");
  // A timer already past its end is settled and credited first. One still running is refused just
  // below.
  if (data.state && now_ms >= data.state->end) {
    Result<std::uint32_t> settled = finish_focus_timer(data, now_ms, block_minutes, zone);
    if (!settled) return settled.failure();
  }
  if (data.state) return fail("Stop the running timer before starting another");
  if (Status ledger = validate_focus_ledger(data, block_minutes); !ledger) return ledger;
  // This start time becomes the session key at finish, and a key already in the ledger would earn
  // no credit then, so it is refused now.
  if (data.sessions->count(std::to_string(now_ms)) > 0) {
    return fail("Session timestamp already used; try again");
  }
  // At most 240 minutes, or 14,400,000 ms; the next check keeps now_ms + length within int64.
  const std::int64_t length = static_cast<std::int64_t>(minutes) * 60000;
  if (now_ms > std::numeric_limits<std::int64_t>::max() - length) return fail("Timer overflow");
  data.state = TimerState{timer_type, minutes, now_ms, now_ms + length, task};
  return {};
}

ThresholdTasks collect_threshold_tasks(const std::optional<FocusSessions>& sessions,
                                       const Settings& settings) {
  ThresholdTasks result;
  if (!sessions) return result;
  // Keyed by (date, task) so each day is judged against the threshold on its own; 64-bit sums
  // leave room for many sessions.
  std::map<std::pair<std::string, std::string>, std::uint64_t> sums;
  const HabitSettings& habits = settings.habits;
  for (const auto& [key, session] : *sessions) {
    if (session.type != "focus" || !session.task) continue;
    // Most sessions name a task without a threshold; summing those would only be thrown away.
    if (habits.focus_thresholds.count(*session.task) == 0) continue;
    sums[{session.date, *session.task}] += session.credited_minutes;
  }
  for (const auto& [pair, sum] : sums) {
    const auto& [date, task] = pair;
    const auto threshold = habits.focus_thresholds.find(task);
    // The day's sum must reach the threshold: credits of 25, 25 and 10 meet a threshold of 60.
    if (threshold == habits.focus_thresholds.end() || sum < threshold->second) continue;
    // Only tasks still listed in habits.tasks are reported. Within a date, tasks come in the map's
    // order of task names.
    if (std::find(habits.tasks.begin(), habits.tasks.end(), task) == habits.tasks.end()) continue;
    result[date].push_back(task);
  }
  return result;
}

}  // namespace tolvik
