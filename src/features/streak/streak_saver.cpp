/*
 * Counts how many habit tasks a day's log names, measures the current streak of days that reach
 * the daily minimum, and from that schedules at most one streak-saver notice.
 * schedule_streak_saver resolves tonight's sleep times, checks that the wake day lies in the habit
 * range and is still short of its minimum, then asks current_streak for the run to name in the
 * text. current_streak clips the counted days to the start and end dates and hands the last of
 * them to run_ending, which walks back through the log.
 */
#include "features/streak/streak_saver.hpp"

#include <algorithm>
#include <iterator>

#include "features/clock/clock.hpp"
#include "sleep/sleep_times.hpp"

namespace tolvik {
namespace {

std::size_t count_in(const std::vector<std::string>& entries,
                     const std::vector<std::string>& tasks) {
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto& e) {
    // Each entry is matched against the whole task list, so the cost is entries times tasks.
    return std::find(tasks.begin(), tasks.end(), e) != tasks.end();
  }));
}

// Counts qualifying days back from `from` to `start`. Walks the log's map backwards alongside the
// days instead of looking each date up: a long streak is years of days.
std::uint64_t run_ending(const DailyLogFile::Entries& log, const HabitSettings& habits,
                         date::local_days start, date::local_days from) {
  std::uint64_t run = 0;
  const std::uint32_t minimum = habits.day_complete_min;
  // The walk depends on the map's key order matching date order: next starts just past `from`'s
  // key and only ever moves back.
  auto next = log.upper_bound(format_date_key(from));
  for (date::local_days day = from; day >= start; day -= date::days(1)) {
    const std::string key = format_date_key(day);
    while (next != log.begin() && std::prev(next)->first > key) --next;
    std::size_t done = 0;
    // Because next only moves back, the whole walk visits each log entry at most once; a day with
    // no entry counts 0 done.
    if (next != log.begin() && std::prev(next)->first == key) {
      --next;
      done = count_in(next->second, habits.tasks);
    }
    // The first short day ends the run; with a minimum of 0 every day qualifies, back to the start
    // date.
    if (done < minimum) break;
    ++run;
  }
  return run;
}

}  // namespace

std::size_t count_done_tasks(const DailyLogFile::Entries& log,
                             const std::vector<std::string>& tasks, std::string_view date) {
  const auto found = log.find(std::string(date));
  return found == log.end() ? 0 : count_in(found->second, tasks);
}

std::optional<std::uint64_t> current_streak(const DailyLogFile::Entries& log,
                                            const HabitSettings& habits, date::local_days today) {
  const std::optional<date::local_days> start = read_local_date(habits.start_date);
  if (!start) return std::nullopt;
  // Days are counted inclusively: today two days after start gives 3, and today before start gives
  // 0.
  std::int64_t span = today < *start ? 0 : (today - *start).count() + 1;
  if (const auto end = read_local_date(habits.end_date)) {
    // An end date before the start clamps the span to 0; otherwise the span stops at the end, so a
    // finished list counts back from its end date.
    span = std::min<std::int64_t>(span, std::max<std::int64_t>(0, (*end - *start).count() + 1));
  }
  if (span == 0) return 0;
  date::local_days last = *start + date::days(span - 1);
  // An unfinished today is skipped instead of breaking the run: with a span of 5, the walk then
  // begins at the fourth day.
  if (last == today &&
      count_done_tasks(log, habits.tasks, format_date_key(today)) < habits.day_complete_min) {
    if (span == 1) return 0;
    last -= date::days(1);
  }
  return run_ending(log, habits, *start, last);
}

std::vector<Nudge> schedule_streak_saver(const Snapshot& snapshot, std::int64_t now_ms,
                                         const LocalZone& zone) {
  const HabitSettings& habits = snapshot.settings.habits;
  if (!snapshot.preferences.features.habits || habits.tasks.empty()) return {};
  if (!plannable_instant(now_ms)) return {};
  const Result<SleepTimes> times =
      resolve_sleep_times(snapshot.sleep, snapshot.settings.sleep, now_ms, zone);
  if (!times) return {};
  const std::int64_t notice =
      times->bed_at.ms -
      std::int64_t{snapshot.preferences.features.streak_saver.minutes_before_bed} * kMinuteMs;
  // The notice is the bed time minus the lead; a bed time of 23:00 with 30 minutes before gives
  // 22:30. From that moment on, nothing is scheduled.
  if (now_ms >= notice) return {};

  // The day judged is the local date of the resolved wake time.
  const date::local_days day = times->wake_at.local_date();
  const std::string key = format_date_key(day);
  // Date keys are compared as plain strings; an empty end date means the list has no end.
  if (key < habits.start_date || (!habits.end_date.empty() && key > habits.end_date)) return {};
  const std::size_t done = count_done_tasks(snapshot.daily_log, habits.tasks, key);
  // A day that reached its minimum ends the search before any walk through the history.
  if (done >= habits.day_complete_min) return {};
  // done is below the minimum here, so the subtraction cannot wrap.
  const std::size_t remaining = habits.day_complete_min - done;
  const std::optional<std::uint64_t> streak = current_streak(snapshot.daily_log, habits, day);
  // There is no notice without a streak to lose, and none when the start date does not read.
  if (!streak || *streak == 0) return {};

  Nudge nudge;
  // The id carries the notice's minute, so a changed bed time makes a different id.
  nudge.id = std::string(kStreakSaverKey) + ":" + format_local_iso_minutes(notice, zone);
  nudge.title = "Streak at risk";
  nudge.body = "Your " + std::to_string(*streak) + "-day streak ends tonight \u00B7 " +
               (remaining == 1 ? std::string("1 task") : std::to_string(remaining) + " tasks") +
               " left";
  nudge.source.value = NudgeSource::Feature{key};
  nudge.feature = kStreakSaverKey;
  nudge.at = notice;
  return {nudge};
}

}  // namespace tolvik
