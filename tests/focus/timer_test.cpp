/*
 * Tests the timer steps on a focus ledger. finish_focus_timer settles a running timer into a
 * session keyed by its start and credits whole minutes to the session's local date.
 * start_focus_timer validates a new timer and first settles an expired one.
 * collect_threshold_tasks sums focus credit per date and task. Every timer here starts at kStart
 * and is planned for 25 minutes unless a case moves it.
 */
#include "focus/timer.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// 2026-11-02 10:00:00 UTC; the zone is UTC+1, so local 11:00.
constexpr std::int64_t kStart = 1'793'613'600'000;
// One minute in milliseconds; timer and session instants are in milliseconds.
constexpr std::int64_t kMinute = 60'000;

// Sessions and baseline are present, so the record is in the session-ledger form rather than the
// legacy form. The timer ends minutes * kMinute after kStart.
FocusData ledger_with_timer(const std::string& type, std::uint32_t minutes,
                            std::optional<std::string> task = std::nullopt) {
  FocusData data;
  data.sessions = FocusSessions{};
  data.baseline = FocusDays{};
  data.state = TimerState{type, minutes, kStart, kStart + minutes * kMinute, std::move(task)};
  return data;
}

TEST(FinishFocusTimer, CreditsWholeMinutesClampedToTheTimer) {
  const auto zone = fixed_zone(std::chrono::hours(1));
  struct Case {
    std::string name;
    std::string type;
    std::int64_t now;
    std::uint32_t credit;
    std::int64_t recorded_end;
    std::uint32_t day_minutes;  // of 2026-11-02; absent date when the type is "break"
  };
  // Credit is elapsed time floored to whole minutes and capped at the planned 25. 59'999 ms gives
  // 0 and 60'000 gives 1. Settling 85 minutes in gives 25, and the recorded end is clamped to the
  // planned end. A clock before the start gives 0 with the end clamped to the start. A break
  // credits 0 and leaves days empty.
  const Case cases[] = {
      {"just under a minute", "focus", kStart + 59'999, 0, kStart + 59'999, 0},
      {"one minute", "focus", kStart + kMinute, 1, kStart + kMinute, 1},
      {"settled an hour after its end", "focus", kStart + 85 * kMinute, 25, kStart + 25 * kMinute,
       25},
      {"clock before the start", "focus", kStart - 5000, 0, kStart, 0},
      {"a break earns nothing", "break", kStart + 10 * kMinute, 0, kStart + 10 * kMinute, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusData data = ledger_with_timer(c.type, 25, "Read");
    const Result<std::uint32_t> credit = finish_focus_timer(data, c.now, 25, *zone);
    ASSERT_TRUE(credit) << credit.error();
    EXPECT_EQ(*credit, c.credit);
    EXPECT_FALSE(data.state);
    // The session is found under the start instant's decimal text. It keeps the timer's task even
    // when nothing is credited.
    const FocusSession& session = data.sessions->at(std::to_string(kStart));
    EXPECT_EQ(session.credited_minutes, c.credit);
    EXPECT_EQ(session.end, c.recorded_end);
    EXPECT_EQ(session.date, "2026-11-02");
    EXPECT_EQ(session.task, "Read");
    if (c.type == "break") {
      EXPECT_TRUE(data.days.empty());
    } else {
      EXPECT_EQ(data.days.at("2026-11-02").minutes, c.day_minutes);
    }
  }
}

TEST(FinishFocusTimer, DateIsTheLocalDateOfThePlannedEnd) {
  // Started 23:50 local, planned 25 minutes: it ends on the next local date.
  const auto zone = fixed_zone(std::chrono::hours(1));
  FocusData data = ledger_with_timer("focus", 25);
  // kStart is 11:00 local, so adding 12 h 50 min gives 23:50 local; the planned end is 00:15 on
  // the next local date. Settling an hour later still dates the session by that planned end.
  data.state->start = kStart + 12 * 60 * kMinute + 50 * kMinute;
  data.state->end = data.state->start + 25 * kMinute;
  ASSERT_TRUE(finish_focus_timer(data, data.state->end + 3'600'000, 25, *zone));
  EXPECT_EQ(data.sessions->begin()->second.date, "2026-11-03");
}

// With the start key already used, the timer is dropped, no session is added and days keep the old
// 3 minutes; the credit is 0.
TEST(FinishFocusTimer, ATakenSessionKeyRecordsNothing) {
  const auto zone = fixed_zone(std::chrono::hours(0));
  FocusData data = ledger_with_timer("focus", 25);
  data.sessions->emplace(std::to_string(kStart),
                         FocusSession{"focus", 25, 3, kStart + 3 * kMinute, "2026-11-02", {}});
  data.days["2026-11-02"] = {0, 3};
  const Result<std::uint32_t> credit = finish_focus_timer(data, kStart + 20 * kMinute, 25, *zone);
  ASSERT_TRUE(credit);
  EXPECT_EQ(*credit, 0u);
  EXPECT_FALSE(data.state);
  EXPECT_EQ(data.sessions->size(), 1u);
  EXPECT_EQ(data.days.at("2026-11-02").minutes, 3u);
}

TEST(FinishFocusTimer, NoTimerCreditsNothing) {
  const auto zone = fixed_zone(std::chrono::hours(0));
  FocusData data;
  const Result<std::uint32_t> credit = finish_focus_timer(data, kStart, 25, *zone);
  ASSERT_TRUE(credit);
  EXPECT_EQ(*credit, 0u);
  // Even with no timer, a record without sessions leaves with an empty session map.
  EXPECT_TRUE(data.sessions.has_value()) << "the legacy form is converted";
}

TEST(StartFocusTimer, ChecksInOrder) {
  const auto zone = fixed_zone(std::chrono::hours(0));
  struct Case {
    std::string name;
    std::string type;
    std::uint32_t minutes;
    std::int64_t now;
    bool running;  // a 25-minute timer started at kStart
    std::string error;
  };
  // Order of checks: type, then minutes 1 to 240, then a running timer. A timer still running a
  // minute in refuses the start. At exactly its end, or past it, the timer is settled first. In
  // the collision case that settling succeeds and the new start then meets the planted key. A
  // start whose end overflows int64 gives "Timer overflow".
  const Case cases[] = {
      {"focus", "focus", 25, kStart, false, ""},
      {"unknown type", "nap", 25, kStart, false, "Invalid timer type"},
      {"zero minutes", "focus", 0, kStart, false, "Minutes must be 1\u2013240"},
      {"too long", "break", 241, kStart, false, "Minutes must be 1\u2013240"},
      {"running", "focus", 25, kStart + kMinute, true,
       "Stop the running timer before starting another"},
      {"expired is settled first", "break", 5, kStart + 25 * kMinute + 1, true, ""},
      {"same millisecond as a session", "focus", 25, kStart + 25 * kMinute, true,
       "Session timestamp already used; try again"},
      {"overflow", "focus", 240, std::numeric_limits<std::int64_t>::max() - kMinute, false,
       "Timer overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusData data = ledger_with_timer("focus", 25);
    if (!c.running) data.state.reset();
    // Plants a session under the new start's key, so the key is taken before the start.
    if (c.name == "same millisecond as a session") {
      data.sessions->emplace(std::to_string(c.now),
                             FocusSession{"break", 5, 0, c.now, "2026-11-02", {}});
    }
    const Status status = start_focus_timer(data, c.type, c.minutes, "Read", c.now, 25, *zone);
    EXPECT_EQ(status ? "" : status.error(), c.error);
    if (status) {
      ASSERT_TRUE(data.state);
      EXPECT_EQ(data.state->start, c.now);
      // The new timer runs from now for the requested minutes, regardless of the old one.
      EXPECT_EQ(data.state->end, c.now + c.minutes * kMinute);
      EXPECT_EQ(data.state->type, c.type);
      EXPECT_EQ(data.state->task, "Read");
    }
  }
}

// Per date and task, only focus credit counts. An active task is ticked when its sum reaches its
// threshold: Read reaches 20 + 10 = 30, while Walk's 9 misses 10. Walk's 12 on the other date
// counts but the break's 50 does not. Archived, unknown and taskless sessions tick nothing, and a
// missing ledger gives an empty result.
TEST(CollectThresholdTasks, TicksActiveTasksWhoseCreditReachedTheThreshold) {
  Settings settings;
  settings.habits.tasks = {"Read", "Walk"};
  settings.habits.archived_tasks = {"Old"};
  settings.habits.focus_thresholds = {{"Read", 30}, {"Walk", 10}, {"Old", 1}};
  const auto session = [](std::uint32_t credited, std::string date, std::optional<std::string> task,
                          std::string type = "focus") {
    return FocusSession{std::move(type), 25, credited, 0, std::move(date), std::move(task)};
  };
  const FocusSessions sessions = {
      {"1", session(20, "2026-11-02", "Read")},
      {"2", session(10, "2026-11-02", "Read")},           // sums to the threshold of 30
      {"3", session(9, "2026-11-02", "Walk")},            // below 10
      {"4", session(50, "2026-11-02", "Old")},            // archived
      {"5", session(50, "2026-11-01", "Walk", "break")},  // breaks never count
      {"6", session(12, "2026-11-01", "Walk")},
      {"7", session(40, "2026-11-01", std::nullopt)},
      {"8", session(40, "2026-11-03", "Unknown")},
  };
  const ThresholdTasks expected = {{"2026-11-01", {"Walk"}}, {"2026-11-02", {"Read"}}};
  EXPECT_EQ(collect_threshold_tasks(sessions, settings), expected);
  EXPECT_TRUE(collect_threshold_tasks(std::nullopt, settings).empty());
}

}  // namespace
}  // namespace tolvik
