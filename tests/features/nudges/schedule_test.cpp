/*
 * Checks the reminder planner. collect_due_nudges turns a snapshot, an instant and a zone into
 * notices grouped by feature, with any radar alerts first. is_nudge_still_due decides whether a
 * notice planned earlier should still fire against a snapshot that may have changed since. The
 * radar is injected as a callable taking the features, the instant and the zone, so tests can
 * watch what the planner passes and substitute an alert at a chosen instant. Most tests start from
 * everything_on, plan once from local noon in Berlin, then alter copies of the snapshot.
 */
#include "features/nudges/schedule.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

#include "support/reminder_snapshot.hpp"
#include "support/zones.hpp"

namespace tolvik {
namespace {

using testing::day_of;
using testing::local_ms;
using testing::reminder_snapshot;
using testing::zone;

// The radar test compares the address of the zone it is handed with this one, so zone() must
// return the same object on every call.
const LocalZone& berlin() {
  return zone("Europe/Berlin");
}
// Local noon in Berlin, the instant every plan in this file is made from.
std::int64_t noon() {
  return local_ms(berlin(), day_of(2026, 6, 10), 12, 0);
}

// The id and the feature key both carry the instant in milliseconds: an alert at 5000 has id
// "radar:due:5000" and key "due:5000". Two alerts therefore compare equal only when their instants
// match.
Nudge radar_alert(std::int64_t at) {
  const std::string ms = std::to_string(at);
  return {"radar:due:" + ms,
          "Due tomorrow: Report",
          "Report \u00B7 Work",
          NudgeSource{NudgeSource::Feature{"due:" + ms}},
          "radar",
          at};
}

// A radar that alerts two days after the moment it is asked about, at a fixed instant.
RadarNudgeSource fixed_radar(std::int64_t at) {
  // Whatever day it is asked about, it yields the one alert at `at` while asked strictly before
  // that instant, and nothing from that instant on.
  return [at](const Features&, std::int64_t now_ms, const LocalZone&) {
    return now_ms < at ? std::vector<Nudge>{radar_alert(at)} : std::vector<Nudge>{};
  };
}

// Switches on all five features named below. It also gives the habits a start on the day before
// noon, with one entry logged for that day, so each feature has something to plan.
Snapshot everything_on() {
  Snapshot s = reminder_snapshot();
  Features& f = s.preferences.features;
  f.radar.enabled = true;
  f.hourly_chime.enabled = true;
  f.check_ins.enabled = true;
  f.streak_saver.enabled = true;
  f.movement_nudges.enabled = true;
  s.settings.habits.start_date = "2026-06-09";
  s.daily_log["2026-06-09"] = {"A"};
  return s;
}

// The radar would answer with an alert. Yet with every reminder off, the planner must return
// nothing and never call it.
TEST(CollectDueNudges, NothingWithEveryReminderOff) {
  bool asked = false;
  const RadarNudgeSource radar = [&](const Features&, std::int64_t, const LocalZone&) {
    asked = true;
    return std::vector<Nudge>{radar_alert(noon() + 1)};
  };
  EXPECT_TRUE(collect_due_nudges(reminder_snapshot(), noon(), berlin(), radar).empty());
  EXPECT_FALSE(asked);
}

TEST(CollectDueNudges, FeaturesInTheirOrderWithTheRadarFirst) {
  // Two days past noon, so the fixed radar still has its alert when asked at noon.
  const std::int64_t later = noon() + 2 * 86'400'000;
  const auto planned = collect_due_nudges(everything_on(), noon(), berlin(), fixed_radar(later));
  const std::vector<std::string> order = {"radar", "hourlyChime", "checkIns", "streakSaver",
                                          "movementNudges"};
  std::vector<std::string> seen;
  for (const Nudge& n : planned) {
    // Collapses each run of one feature into a single entry. A feature that came back after
    // another would appear twice and fail the comparison with the order.
    if (seen.empty() || seen.back() != n.feature) seen.push_back(n.feature);
  }
  EXPECT_EQ(seen, order);
  EXPECT_EQ(planned.front(), radar_alert(later));
}

TEST(CollectDueNudges, AskTheRadarWithTheSnapshotsFeaturesAndMoment) {
  Snapshot s = everything_on();
  s.preferences.features.radar.alert_time = "07:45";
  std::string alert_time;
  std::int64_t asked_at = 0;
  // Records what the planner passes and returns no alerts, so the first notice must come from
  // another feature.
  const RadarNudgeSource radar = [&](const Features& f, std::int64_t now_ms, const LocalZone& z) {
    alert_time = f.radar.alert_time;
    asked_at = now_ms;
    EXPECT_EQ(&z, &berlin());
    return std::vector<Nudge>{};
  };
  const auto planned = collect_due_nudges(s, noon(), berlin(), radar);
  EXPECT_EQ(alert_time, "07:45");
  EXPECT_EQ(asked_at, noon());
  EXPECT_FALSE(planned.empty());
  EXPECT_NE(planned.front().feature, "radar");
  // Without a radar source the other features still plan.
  EXPECT_EQ(collect_due_nudges(s, noon(), berlin(), {}), planned);
}

// Each case alters the all-on snapshot and gives the number of notices per feature planned from
// noon. The first case is the baseline: 14 chimes, 3 check-ins, 1 streak notice and 11 movement
// notices. Each other case shows which count a bad setting moves.
TEST(CollectDueNudges, BadConfigurationPlansWhatTheRulesSay) {
  struct Case {
    const char* name;
    std::function<void(Snapshot&)> patch;
    // A feature missing from this map must plan nothing at all, since map equality compares the
    // keys as well as the counts.
    std::map<std::string, std::size_t> counts;  // notices per feature
  };
  const Case cases[] = {
      {"the settings as made",
       [](Snapshot&) {},
       {{"hourlyChime", 14}, {"checkIns", 3}, {"streakSaver", 1}, {"movementNudges", 11}}},
      {"a one-digit quiet start: every hour chimes",
       [](Snapshot& s) { s.preferences.features.hourly_chime.quiet_start = "9:00"; },
       {{"hourlyChime", 24}, {"checkIns", 3}, {"streakSaver", 1}, {"movementNudges", 11}}},
      {"quiet hours that start where they end",
       [](Snapshot& s) {
         // A quiet span whose start equals its end silences no hour, so all 24 chimes stay, as
         // with the one-digit start.
         s.preferences.features.hourly_chime.quiet_start = "08:00";
         s.preferences.features.hourly_chime.quiet_end = "08:00";
       },
       {{"hourlyChime", 24}, {"checkIns", 3}, {"streakSaver", 1}, {"movementNudges", 11}}},
      {"check-in times 24:00 and empty",
       [](Snapshot& s) {
         // Neither an hour of 24 nor an empty time yields a check-in, so checkIns drops out of the
         // counts entirely.
         s.preferences.features.check_ins.morning_time = "24:00";
         s.preferences.features.check_ins.evening_time = "";
       },
       {{"hourlyChime", 14}, {"streakSaver", 1}, {"movementNudges", 11}}},
      {"a movement interval of 0",
       [](Snapshot& s) { s.preferences.features.movement_nudges.interval_minutes = 0; },
       {{"hourlyChime", 14}, {"checkIns", 3}, {"streakSaver", 1}}},
      {"movement hours that start where they end",
       [](Snapshot& s) { s.preferences.features.movement_nudges.active_end = "09:00"; },
       {{"hourlyChime", 14}, {"checkIns", 3}, {"streakSaver", 1}}},
      {"a sleep plan whose wake lies after its bed: bed the next morning",
       [](Snapshot& s) {
         // Wake at 08:00 after bed at 07:00 is read as bed on the following morning, and every
         // count stays as in the baseline.
         s.settings.sleep.target_wake = "08:00";
         s.settings.sleep.target_bed = "07:00";
         s.sleep.plan = SleepPlan{"2026-06-10", 480, 420};
       },
       {{"hourlyChime", 14}, {"checkIns", 3}, {"streakSaver", 1}, {"movementNudges", 11}}},
  };
  for (const Case& c : cases) {
    Snapshot s = everything_on();
    c.patch(s);
    std::map<std::string, std::size_t> counts;
    // The radar source is empty here, so only the five local features are counted.
    for (const Nudge& n : collect_due_nudges(s, noon(), berlin(), {})) ++counts[n.feature];
    EXPECT_EQ(counts, c.counts) << c.name;
  }
}

// Bed at 07:00 falls on the morning after. The single streak notice sits at 05:30 local time that
// morning, an hour and a half before it.
TEST(CollectDueNudges, WakeAfterBedPutsTheStreakNoticeBeforeTomorrowsBed) {
  Snapshot s = everything_on();
  s.settings.sleep.target_wake = "08:00";
  s.settings.sleep.target_bed = "07:00";
  s.sleep.plan = SleepPlan{"2026-06-10", 480, 420};
  std::vector<std::string> streak;
  for (const Nudge& n : collect_due_nudges(s, noon(), berlin(), {})) {
    if (n.feature == "streakSaver") streak.push_back(n.id);
  }
  EXPECT_EQ(streak, std::vector<std::string>{"streakSaver:2026-06-11T05:30+02:00"});
}

// Each case looks up one notice in the plan made at noon from the all-on snapshot, applies its
// change to a copy and checks whether that notice is still due. Turning off the chime's sound
// keeps the notice. Moving a check-in by a minute, or ticking the last open task, cancels it.
TEST(IsNudgeStillDue, PlansAgainAMillisecondBefore) {
  struct Case {
    const char* name;
    std::string id;  // the pending notice, planned at noon
    std::function<void(Snapshot&)> change;
    bool due;
  };
  const Case cases[] = {
      {"a chime as planned", "hourlyChime:2026-06-10T15:00+02:00", [](Snapshot&) {}, true},
      {"a chime whose feature was switched off", "hourlyChime:2026-06-10T15:00+02:00",
       [](Snapshot& s) { s.preferences.features.hourly_chime.enabled = false; }, false},
      {"a chime whose hour became quiet", "hourlyChime:2026-06-10T15:00+02:00",
       [](Snapshot& s) {
         s.preferences.features.hourly_chime.quiet_start = "14:00";
         s.preferences.features.hourly_chime.quiet_end = "16:00";
       },
       false},
      {"a chime whose sound was switched off", "hourlyChime:2026-06-10T15:00+02:00",
       [](Snapshot& s) { s.preferences.features.hourly_chime.sound = false; }, true},
      {"an evening check-in with tasks open", "checkIns:evening:2026-06-10T20:00+02:00",
       [](Snapshot& s) {
         s.daily_log["2026-06-10"] = {"A", "B"};
       },
       true},
      {"an evening check-in after the last task was ticked",
       "checkIns:evening:2026-06-10T20:00+02:00",
       [](Snapshot& s) {
         s.daily_log["2026-06-10"] = {"A", "B", "C"};
       },
       false},
      {"a check-in whose time moved by a minute", "checkIns:evening:2026-06-10T20:00+02:00",
       [](Snapshot& s) { s.preferences.features.check_ins.evening_time = "20:01"; }, false},
      {"the streak saver while the day is short", "streakSaver:2026-06-10T21:30+02:00",
       [](Snapshot&) {}, true},
      {"the streak saver after the day reached its minimum", "streakSaver:2026-06-10T21:30+02:00",
       [](Snapshot& s) { s.daily_log["2026-06-10"] = {"C"}; }, false},
      {"a movement slot now inside a focus session", "movementNudges:2026-06-10T14:00+02:00",
       [](Snapshot& s) {
         // The session ends at 14:30 and began 3,000,000 ms (fifty minutes) earlier, at 13:40, so
         // the 14:00 movement slot falls inside it.
         const std::int64_t end = local_ms(berlin(), day_of(2026, 6, 10), 14, 30);
         s.focus.state = TimerState{"focus", 50, end - 3'000'000, end, std::nullopt};
       },
       false},
      {"a movement slot at the end of a focus session", "movementNudges:2026-06-10T14:00+02:00",
       [](Snapshot& s) {
         // Here the session ends exactly at 14:00, and a slot at its end is still due.
         const std::int64_t end = local_ms(berlin(), day_of(2026, 6, 10), 14, 0);
         s.focus.state = TimerState{"focus", 50, end - 3'000'000, end, std::nullopt};
       },
       true},
  };
  const Snapshot planned_from = everything_on();
  const auto planned = collect_due_nudges(planned_from, noon(), berlin(), {});
  for (const Case& c : cases) {
    const auto pending =
        std::find_if(planned.begin(), planned.end(), [&](const Nudge& n) { return n.id == c.id; });
    // ASSERT stops at the first id the noon plan lacks, so a wrong id is reported as missing
    // rather than as not due.
    ASSERT_NE(pending, planned.end()) << c.name;
    // Each case changes its own copy, so no change carries over to the next case.
    Snapshot folder = planned_from;
    c.change(folder);
    EXPECT_EQ(is_nudge_still_due(*pending, folder, berlin(), {}), c.due) << c.name;
  }
}

// The first notice planned at noon is a chime. Copies of it with a focus-timer or bedtime source,
// or with the lowest int64 instant, are not due; the chime itself is.
TEST(IsNudgeStillDue, RuntimeNoticesAndUnplannableTimesAreNot) {
  const Snapshot s = everything_on();
  Nudge chime = collect_due_nudges(s, noon(), berlin(), {}).front();
  ASSERT_EQ(chime.feature, "hourlyChime");
  Nudge timer = chime;
  timer.source.value = NudgeSource::FocusTimer{};
  Nudge bedtime = chime;
  bedtime.source.value = NudgeSource::Bedtime{};
  Nudge unplannable = chime;
  unplannable.at = std::numeric_limits<std::int64_t>::min();
  EXPECT_TRUE(is_nudge_still_due(chime, s, berlin(), {}));
  EXPECT_FALSE(is_nudge_still_due(timer, s, berlin(), {}));
  EXPECT_FALSE(is_nudge_still_due(bedtime, s, berlin(), {}));
  EXPECT_FALSE(is_nudge_still_due(unplannable, s, berlin(), {}));
}

TEST(IsNudgeStillDue, RadarAlertsAreCheckedThroughTheRadarSource) {
  // An hour past noon. The same alert is checked against a radar that reports it, one that reports
  // an alert a minute later, no radar at all, and a radar switched off in the snapshot.
  const std::int64_t at = noon() + 3'600'000;
  const Nudge alert = radar_alert(at);
  const Snapshot s = everything_on();
  EXPECT_TRUE(is_nudge_still_due(alert, s, berlin(), fixed_radar(at)));
  EXPECT_FALSE(is_nudge_still_due(alert, s, berlin(), fixed_radar(at + 60'000)));
  EXPECT_FALSE(is_nudge_still_due(alert, s, berlin(), {}));
  Snapshot off = s;
  off.preferences.features.radar.enabled = false;
  EXPECT_FALSE(is_nudge_still_due(alert, off, berlin(), fixed_radar(at)));
}

}  // namespace
}  // namespace tolvik
