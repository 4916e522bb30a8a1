/*
 * Builds the morning and evening check-in notices. schedule_check_ins parses the two configured
 * HH:MM times, places each on yesterday, today and tomorrow in the zone, keeps those after now and
 * sorts them by time. It then passes each one to build_check_in_nudge. A morning always yields a
 * notice, summarising habit tasks and the countdown or falling back to a default line. An evening
 * yields one only when habits are on, the day is in range and some task is still open.
 */
#include "features/nudges/check_ins.hpp"

#include <algorithm>
#include <string>

#include "features/clock/clock.hpp"

namespace tolvik {
namespace {

constexpr std::string_view kMorning = "morning";
constexpr std::string_view kEvening = "evening";

std::string count_of_tasks(std::size_t n) {
  return n == 1 ? "1 task" : std::to_string(n) + " tasks";
}

// Dates are compared as strings, which follows date order only for keys of one fixed-width form.
// An empty end_date means the range has no end.
bool in_habit_range(const HabitSettings& habits, const std::string& day) {
  return day >= habits.start_date && (habits.end_date.empty() || day <= habits.end_date);
}

std::string morning_body(const Snapshot& snapshot, date::local_days day, const std::string& key) {
  const Features& features = snapshot.preferences.features;
  const HabitSettings& habits = snapshot.settings.habits;
  std::vector<std::string> parts;
  if (features.habits && in_habit_range(habits, key) && !habits.tasks.empty()) {
    parts.push_back(count_of_tasks(habits.tasks.size()) + " today");
  }
  const CountdownSettings& countdown = snapshot.settings.countdown;
  const auto start = read_local_date(countdown.start_date);
  const auto end = read_local_date(countdown.end_date);
  // Counts only while the day is before the countdown's end, capped at its inclusive length. With
  // end 10 days after start and today 5 days before end, left is 5 and length 11, giving "5 days
  // left".
  if (features.countdown && start && end && day < *end) {
    const std::int64_t left = (*end - day).count();
    const std::int64_t length = (*end - *start).count() + 1;
    const std::int64_t days = std::min(left, length);
    if (days >= 1) {
      parts.push_back(std::to_string(days) + (days == 1 ? " day" : " days") + " left");
    }
  }
  if (parts.empty()) return "Take a minute to plan the day ahead.";
  std::string body = parts.front();
  // Parts are joined with a middle dot, as in "3 tasks today · 5 days left".
  for (std::size_t i = 1; i < parts.size(); ++i) body += " \u00B7 " + parts[i];
  return body;
}

}  // namespace

std::optional<Nudge> build_check_in_nudge(const Snapshot& snapshot, const CheckIn& check_in,
                                          const LocalZone& zone) {
  const date::local_days day = local_date_at(check_in.at, zone);
  const std::string key = format_date_key(day);
  Nudge nudge;
  // Any kind other than "morning" is handled as an evening check-in.
  if (check_in.kind == kMorning) {
    nudge.title = "Plan your day";
    nudge.body = morning_body(snapshot, day, key);
  } else {
    const HabitSettings& habits = snapshot.settings.habits;
    if (!snapshot.preferences.features.habits || !in_habit_range(habits, key)) return std::nullopt;
    const auto logged = snapshot.daily_log.find(key);
    std::vector<const std::string*> open;
    // A task is done only when its exact text appears in that day's log. With no log entry for the
    // day, every task is open.
    for (const std::string& task : habits.tasks) {
      const bool done =
          logged != snapshot.daily_log.end() &&
          std::find(logged->second.begin(), logged->second.end(), task) != logged->second.end();
      if (!done) open.push_back(&task);
    }
    if (open.empty()) return std::nullopt;
    nudge.title = count_of_tasks(open.size()) + " left today";
    nudge.body = "Still to do: ";
    // At most three names are listed. With five open tasks the body ends with "and 2 more".
    for (std::size_t i = 0; i < open.size() && i < 3; ++i) {
      if (i > 0) nudge.body += ", ";
      nudge.body += *open[i];
    }
    if (open.size() > 3) nudge.body += " and " + std::to_string(open.size() - 3) + " more";
  }
  // The id joins the feature key, the kind and the local minute, so rebuilding the same check-in
  // gives the same id.
  nudge.id = std::string(kCheckInsKey) + ":" + std::string(check_in.kind) + ":" +
             format_local_iso_minutes(check_in.at, zone);
  nudge.source.value = NudgeSource::Feature{std::string(check_in.kind)};
  nudge.feature = kCheckInsKey;
  nudge.at = check_in.at;
  return nudge;
}

std::vector<Nudge> schedule_check_ins(const Snapshot& snapshot, std::int64_t now_ms,
                                      const LocalZone& zone) {
  if (!plannable_instant(now_ms)) return {};
  const CheckInsConfig& config = snapshot.preferences.features.check_ins;
  const date::local_days today = local_date_at(now_ms, zone);
  std::vector<CheckIn> kept;
  // Every day and kind pair is tried, and only instants strictly after now_ms are kept.
  for (const date::local_days day : {today - date::days(1), today, today + date::days(1)}) {
    for (const auto& [kind, time] :
         {std::pair{kMorning, &config.morning_time}, std::pair{kEvening, &config.evening_time}}) {
      const std::optional<std::uint32_t> minute = parse_hh_mm(*time);
      // An unparsable time skips only its own kind, as does a day and minute with no instant.
      if (!minute) continue;
      const std::optional<std::int64_t> at = local_time_at_minute(day, *minute, zone);
      if (at && *at > now_ms) kept.push_back({kind, *at});
    }
  }
  // stable_sort keeps morning ahead of evening when both fall at the same instant.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const CheckIn& a, const CheckIn& b) { return a.at < b.at; });
  std::vector<Nudge> nudges;
  for (const CheckIn& check_in : kept) {
    if (auto nudge = build_check_in_nudge(snapshot, check_in, zone)) {
      nudges.push_back(std::move(*nudge));
    }
  }
  return nudges;
}

}  // namespace tolvik
