/*
 * Covers the builders in runtime/notices and the checks that decide whether a planned notice still
 * stands. build_timer_phase_notice announces the end of the running focus or break phase.
 * build_bedtime_notices plans routine, no-phone and bed notices ahead of the bed target.
 * is_timer_phase_notice_valid and is_bedtime_notice_valid re-judge those notices against a later
 * snapshot. The pure tests start from reminder_snapshot and patch one setting. The RawFolder
 * fixture instead writes JSON files into a StoreFixture folder and reads them back with
 * load_folder, so validity is judged on what the runtime itself would load.
 */
#include "runtime/notices.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "focus/ledger.hpp"
#include "records/focus_data_json.hpp"
#include "records/sleep_data_json.hpp"
#include "sleep/sleep_times.hpp"
#include "store/documents.hpp"
#include "store/scan.hpp"
#include "support/reminder_snapshot.hpp"
#include "support/store_fixture.hpp"
#include "support/zones.hpp"

namespace tolvik {
namespace {

using testing::day_of;
using testing::local_ms;
using testing::reminder_snapshot;
using testing::StoreFixture;
using testing::write_text;
using testing::zone;

constexpr std::int64_t kStart = 1'781'085'600'000;  // 2026-06-10 10:00 UTC

// Joins id, title and body so that one string comparison checks all three.
std::string text(const Nudge& n) {
  return n.id + " | " + n.title + " | " + n.body;
}

// The notice is due at the phase's planned end, and its id is "timer:" plus the start time.
// "focus" gets the focus wording, and every other type, even "Focus", gets the break wording.
// There is no notice once now reaches the end, when alerts or the focus feature are off, or when
// no timer runs.
TEST(TimerPhaseNotice, AnnouncesTheEndOfTheRunningPhase) {
  struct Case {
    const char* name;
    std::string type;
    std::int64_t now;
    std::function<void(Snapshot&)> patch;
    std::optional<std::string> notice;
  };
  const std::string id = "timer:" + std::to_string(kStart);
  // 1'500'000 ms is 25 minutes, which matches the 25 given to the timer.
  const std::int64_t end = kStart + 1'500'000;
  const Case cases[] = {
      {"a focus timer", "focus", kStart, [](Snapshot&) {},
       id + " | Focus session done | Nice work. Take a break."},
      {"a break", "break", end - 1, [](Snapshot&) {},
       id + " | Break over | Ready for the next session?"},
      {"any other type", "Focus", kStart, [](Snapshot&) {},
       id + " | Break over | Ready for the next session?"},
      {"at the end", "focus", end, [](Snapshot&) {}, std::nullopt},
      {"alerts off", "focus", kStart, [](Snapshot& s) { s.settings.focus.alerts = false; },
       std::nullopt},
      {"focus module off", "focus", kStart,
       [](Snapshot& s) { s.preferences.features.focus = false; }, std::nullopt},
      {"no timer", "focus", kStart, [](Snapshot& s) { s.focus.state.reset(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    Snapshot s = reminder_snapshot();
    // The timer is installed before the patch runs, so the "no timer" case can still remove it.
    s.focus.state = TimerState{c.type, 25, kStart, end, std::nullopt};
    c.patch(s);
    const auto notice = build_timer_phase_notice(s, c.now);
    ASSERT_EQ(notice.has_value(), c.notice.has_value()) << c.name;
    if (!notice) continue;
    EXPECT_EQ(text(*notice), *c.notice) << c.name;
    EXPECT_EQ(notice->at, end) << c.name;
    EXPECT_EQ(notice->source, NudgeSource{NudgeSource::FocusTimer{}}) << c.name;
    // Timer notices carry an empty feature.
    EXPECT_EQ(notice->feature, "") << c.name;
  }
}

// With the bed target at 23:00 local, the routine notice comes routine_minutes before it (45 gives
// 22:15) and the no-phone notice 30 minutes before it (22:30). Notices whose time has already
// passed are left out: at 22:40 only the bed notice remains. With a routine of 0 minutes, the
// routine notice falls at 23:00 but keeps its first place in the list. Zones with half- and
// quarter-hour offsets give the same local times.
TEST(BedtimeNotices, LeadTheBedTargetInEveryZone) {
  struct Case {
    const char* name;
    const char* zone;
    int hour, minute;
    std::uint32_t routine;
    std::vector<std::pair<int, int>> times;  // local wall times of the notices, in order
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {"three notices in Berlin",
       "Europe/Berlin",
       21,
       0,
       45,
       {{22, 15}, {22, 30}, {23, 0}},
       {"routine", "no-phone", "bed"}},
      {"at 22:40 only the bed notice", "Europe/Berlin", 22, 40, 45, {{23, 0}}, {"bed"}},
      {"a routine of no minutes falls on the bed time",
       "America/New_York",
       21,
       0,
       0,
       {{23, 0}, {22, 30}, {23, 0}},
       {"routine", "no-phone", "bed"}},
      {"Kolkata",
       "Asia/Kolkata",
       21,
       0,
       45,
       {{22, 15}, {22, 30}, {23, 0}},
       {"routine", "no-phone", "bed"}},
      {"Kathmandu",
       "Asia/Kathmandu",
       21,
       0,
       45,
       {{22, 15}, {22, 30}, {23, 0}},
       {"routine", "no-phone", "bed"}},
      {"before the day's wake target", "Asia/Kathmandu", 6, 0, 45, {}, {}},
  };
  // Every case plans against the same local day, so the times compare as wall-clock hours and
  // minutes.
  const auto jun10 = day_of(2026, 6, 10);
  for (const Case& c : cases) {
    const auto& z = zone(c.zone);
    Snapshot s = reminder_snapshot();
    s.settings.sleep.routine_minutes = c.routine;
    s.settings.sleep.no_phone_minutes = 30;
    const auto notices = build_bedtime_notices(s, local_ms(z, jun10, c.hour, c.minute), z);
    ASSERT_EQ(notices.size(), c.kinds.size()) << c.name;
    // All three ids end in the bed time in milliseconds, even the routine and no-phone ones, so
    // every notice can be traced to the bed target it was planned for.
    const std::string bed = std::to_string(local_ms(z, jun10, 23, 0));
    for (std::size_t i = 0; i < notices.size(); ++i) {
      EXPECT_EQ(notices[i].id, c.kinds[i] + ":" + bed) << c.name;
      EXPECT_EQ(notices[i].at, local_ms(z, jun10, c.times[i].first, c.times[i].second)) << c.name;
      EXPECT_EQ(notices[i].source, NudgeSource{NudgeSource::Bedtime{}}) << c.name;
    }
  }
}

// Seen from noon, all three notices lie ahead. Turning off bedtime alerts or the sleep feature
// builds nothing.
TEST(BedtimeNotices, TitlesAndBodies) {
  const auto& berlin = zone("Europe/Berlin");
  std::vector<std::string> texts;
  for (const Nudge& n : build_bedtime_notices(
           reminder_snapshot(), local_ms(berlin, day_of(2026, 6, 10), 12, 0), berlin)) {
    texts.push_back(n.title + " | " + n.body);
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Night routine | Bed prep time.",
                                      "No phone time | Phone away. Bedtime is approaching.",
                                      "Bedtime | Time to sleep so you get your full night."}));
  Snapshot off = reminder_snapshot();
  off.settings.sleep.bedtime_alerts = false;
  EXPECT_TRUE(
      build_bedtime_notices(off, local_ms(berlin, day_of(2026, 6, 10), 12, 0), berlin).empty());
  off = reminder_snapshot();
  off.preferences.features.sleep = false;
  EXPECT_TRUE(
      build_bedtime_notices(off, local_ms(berlin, day_of(2026, 6, 10), 12, 0), berlin).empty());
}

// The data folder as the runtime reads it just before showing a notice.
class RawFolder : public ::testing::Test {
 protected:
  // ASSERT inside SetUp stops the test before any case runs on a store that failed to open.
  void SetUp() override {
    auto opened = f.open();
    ASSERT_TRUE(opened) << opened.error();
    store = *opened;
  }
  void write(const char* name, const std::string& text) {
    write_text(f.private_folder / name, text);
  }
  // A failed load is recorded as a test failure. An empty Snapshot is returned so the test can go
  // on and report more.
  Snapshot read() {
    Result<Snapshot> folder = load_folder(*store);
    EXPECT_TRUE(folder) << folder.error();
    return folder ? *folder : Snapshot{};
  }

  StoreFixture f;
  std::shared_ptr<DataStore> store;
};

// A notice planned from a running timer still stands while that timer runs, or once its session is
// recorded as ending at the planned end. It no longer stands if the session ended early or a
// different timer is running.
TEST_F(RawFolder, TimerNoticeStandsOnlyForThePhaseThatRanToItsPlannedEnd) {
  const std::int64_t start = f.now - 60'000;
  const std::int64_t end = start + 1'500'000;
  FocusData running;
  running.sessions = FocusSessions{};
  running.state = TimerState{"focus", 25, start, end, std::nullopt};
  write("focus-timer.json", document_text(running));
  const Snapshot planned_from = read();
  const auto notice = build_timer_phase_notice(planned_from, f.now);
  ASSERT_TRUE(notice);

  struct Case {
    const char* name;
    std::optional<TimerState> state;
    std::optional<std::int64_t> session_end;
    bool stands;
  };
  // The session's date is the local day of the planned end in the fixture zone.
  const std::string date = *format_day(end, *f.zone);
  const Case cases[] = {
      {"still running", running.state, std::nullopt, true},
      {"settled at its planned end", std::nullopt, end, true},
      {"stopped two minutes early", std::nullopt, end - 120'000, false},
      {"another timer running", TimerState{"break", 5, end, end + 300'000, std::nullopt},
       std::nullopt, false},
  };
  for (const Case& c : cases) {
    FocusData now;
    now.state = c.state;
    now.sessions = FocusSessions{};
    if (c.session_end) {
      // Credited minutes are the whole minutes between the start and the recorded end: 1'500'000 /
      // 60'000 = 25 at the planned end, and 1'380'000 / 60'000 = 23 when the timer is stopped two
      // minutes early.
      const auto credited = static_cast<std::uint32_t>((*c.session_end - start) / 60'000);
      // The session is keyed by the same start value that follows "timer:" in the notice id.
      now.sessions->emplace(
          std::to_string(start),
          FocusSession{"focus", 25, credited, *c.session_end, date, std::nullopt});
    }
    write("focus-timer.json", document_text(now));
    const Snapshot folder = read();
    // The folder must load without issues, so the verdict reflects the timer data and not a data
    // problem.
    ASSERT_TRUE(folder.issues.empty()) << c.name << ": " << folder.issues.front().message;
    EXPECT_EQ(is_timer_phase_notice_valid(*notice, folder), c.stands) << c.name;
  }
}

// The bed notice stands as long as the bed time worked out from the newly read records equals the
// one it was planned for. The case names state that an old bed entry does not move the bed time,
// while a wake logged at 06:00 does.
TEST_F(RawFolder, BedtimeNoticeFollowsTheSleepRecords) {
  const auto& z = *f.zone;
  const Snapshot planned_from = read();
  const auto notices = build_bedtime_notices(planned_from, f.now, z);
  ASSERT_EQ(notices.size(), 3u);
  // The bed notice is last in the list that build_bedtime_notices returns.
  const Nudge& bed = notices.back();

  struct Case {
    const char* name;
    std::function<void(SleepData&)> change;
    bool stands;
  };
  const Case cases[] = {
      {"unchanged", [](SleepData&) {}, true},
      {"an old bed logged: the records differ, the bed time does not",
       [](SleepData& d) { d.beds["2026-10-01"] = 1380; }, true},
      {"a wake logged at 06:00 moves the bed time",
       [](SleepData& d) { d.wakes["2026-11-02"] = 360; }, false},
  };
  for (const Case& c : cases) {
    SleepData sleep = planned_from.sleep;
    c.change(sleep);
    write("sleep-data.json", document_text(sleep));
    const Snapshot folder = read();
    ASSERT_TRUE(folder.issues.empty()) << c.name;
    EXPECT_EQ(is_bedtime_notice_valid(bed, folder, planned_from, f.now, z), c.stands) << c.name;
  }
}

// An issue recorded by the runtime, here from the tray, leaves both notices standing. A data file
// that cannot be parsed makes both fall.
TEST_F(RawFolder, DataProblemsHoldBothKindsBackButRuntimeIssuesDoNot) {
  FocusData running;
  running.sessions = FocusSessions{};
  running.state = TimerState{"break", 5, f.now - 60'000, f.now + 240'000, std::nullopt};
  write("focus-timer.json", document_text(running));
  const Snapshot planned_from = read();
  const auto timer = build_timer_phase_notice(planned_from, f.now);
  const auto bedtime = build_bedtime_notices(planned_from, f.now, *f.zone);
  ASSERT_TRUE(timer);
  ASSERT_FALSE(bedtime.empty());

  // The assertion below shows that the recorded runtime issue appears in the issues of the next
  // folder read.
  record_runtime_issue(*store, "tray", fail("The tray is gone"));
  Snapshot folder = read();
  ASSERT_FALSE(folder.issues.empty());
  EXPECT_TRUE(is_timer_phase_notice_valid(*timer, folder));
  EXPECT_TRUE(is_bedtime_notice_valid(bedtime[0], folder, planned_from, f.now, *f.zone));

  // Unparsable JSON in a daily log file gives the data problem that holds notices back.
  write("daily-log-Daily_Tasks.json", "{not json");
  folder = read();
  EXPECT_FALSE(is_timer_phase_notice_valid(*timer, folder));
  EXPECT_FALSE(is_bedtime_notice_valid(bedtime[0], folder, planned_from, f.now, *f.zone));
}

// Each validity check reads the alert and feature switches from the folder snapshot, not from
// planned_from, so turning a switch off after planning drops the notice.
TEST(NoticeValidity, SwitchesReadFromTheFolder) {
  Snapshot planned_from = reminder_snapshot();
  planned_from.focus.state = TimerState{"focus", 25, kStart, kStart + 1'500'000, std::nullopt};
  const auto& berlin = zone("Europe/Berlin");
  const auto timer = build_timer_phase_notice(planned_from, kStart);
  const auto bedtime = build_bedtime_notices(planned_from, kStart, berlin);
  ASSERT_TRUE(timer);
  ASSERT_EQ(bedtime.size(), 3u);

  Snapshot folder = planned_from;
  folder.settings.focus.alerts = false;
  EXPECT_FALSE(is_timer_phase_notice_valid(*timer, folder));
  folder = planned_from;
  folder.preferences.features.focus = false;
  EXPECT_FALSE(is_timer_phase_notice_valid(*timer, folder));
  folder = planned_from;
  folder.settings.sleep.bedtime_alerts = false;
  EXPECT_FALSE(is_bedtime_notice_valid(bedtime[0], folder, planned_from, kStart, berlin));
  folder = planned_from;
  folder.preferences.features.sleep = false;
  EXPECT_FALSE(is_bedtime_notice_valid(bedtime[0], folder, planned_from, kStart, berlin));
  // A changed setting that leaves the bed time where it was keeps the notice.
  folder = planned_from;
  folder.settings.sleep.routine_minutes = 90;
  EXPECT_TRUE(is_bedtime_notice_valid(bedtime[0], folder, planned_from, kStart, berlin));
  // One that moves it drops every notice planned for the old bed time.
  folder.settings.sleep.awake_hours = 15.5;
  EXPECT_FALSE(is_bedtime_notice_valid(bedtime[2], folder, planned_from, kStart, berlin));
}

}  // namespace
}  // namespace tolvik
