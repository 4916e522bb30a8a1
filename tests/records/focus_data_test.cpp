/*
 * Tests validate_focus_data, which checks a focus record against a time zone and trims task names
 * in place. Each case takes the valid record from valid_record, applies one change, and expects
 * the same result under both UTC and Berlin. Unless a case trims, the record must come back
 * unchanged. The cases cover timer type, minutes and timestamps, calendar dates in days and
 * baseline, session keys, durations, dates and credits, and whether days agree with the sessions
 * and baseline.
 */
#include "records/focus_data.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;

// Milliseconds in one minute; all timestamps here are milliseconds since the Unix epoch.
constexpr std::int64_t kMinute = 60000;

// Midnight of day in epoch milliseconds, plus the time of day.
std::int64_t instant(date::sys_days day, milliseconds time_of_day = {}) {
  return (std::chrono::duration_cast<milliseconds>(day.time_since_epoch()) + time_of_day).count();
}

// A session of 25 planned minutes that ended at 23:30 UTC on 2024-03-01, started 25 minutes before.
const std::int64_t kEnd =
    instant(date::sys_days{date::year{2024} / 3 / 1}, hours{23} + minutes{30});
// Sessions are keyed by their start in epoch milliseconds as decimal text; here the start is 23:05
// UTC.
const std::string kKey = std::to_string(kEnd - 25 * kMinute);

// The timer runs from 0 to 1,500,000 ms, which is exactly 25 minutes. days holds count 1 and 25
// minutes for the date, matching the one session's 25 credited minutes.
FocusData valid_record() {
  FocusData data;
  data.state = TimerState{"focus", 25, 0, 25 * kMinute, std::nullopt};
  data.days = {{"2024-03-01", {1, 25}}};
  data.sessions = FocusSessions{{kKey, {"focus", 25, 25, kEnd, "2024-03-01", std::nullopt}}};
  return data;
}

// Needs sessions to be present and non-empty; returns the entry first in key order.
FocusSession& only_session(FocusData& d) {
  return d.sessions->begin()->second;
}

// Moves the only session to another key.
void rekey(FocusData& d, const std::string& key) {
  // Copies the session first, because the reference points into the map that the next line
  // replaces.
  FocusSession session = only_session(d);
  d.sessions = FocusSessions{{key, session}};
}

TEST(FocusData, CheckMessages) {
  auto berlin = named_zone("Europe/Berlin");
  ASSERT_TRUE(berlin.ok()) << berlin.error();
  const auto utc = fixed_zone(std::chrono::seconds{0});
  const std::int64_t year_10000 = instant(date::sys_days{date::year{10000} / 1 / 1});
  struct Case {
    const char* name;
    std::function<void(FocusData&)> change;
    const char* message;  // nullptr: passes
    bool trims = false;
  } cases[] = {
      {"valid record", [](FocusData&) {}, nullptr},
      {"no timer, empty maps",
       [](FocusData& d) {
         d = FocusData{std::nullopt, {}, FocusSessions{}, {}};
       },
       nullptr},
      {"legacy file with only days",
       [](FocusData& d) {
         d = FocusData{std::nullopt, {{"2024-03-01", {1, 25}}}, {}, {}};
       },
       nullptr},
      {"timer type in other case", [](FocusData& d) { d.state->type = "Focus"; },
       "Invalid timer type"},
      {"timer of 0 minutes", [](FocusData& d) { d.state->minutes = 0; },
       "Minutes must be 1\u2013240"},
      {"timer of 241 minutes", [](FocusData& d) { d.state->minutes = 241; },
       "Minutes must be 1\u2013240"},
      {"timer starting before the epoch",
       [](FocusData& d) {
         // Moves the whole timer back one minute, so its start becomes -60000.
         d.state->start -= kMinute;
         d.state->end -= kMinute;
       },
       "Invalid timer timestamps/duration"},
      {"timer one millisecond short", [](FocusData& d) { d.state->end -= 1; },
       "Invalid timer timestamps/duration"},
      {"timer whose end would overflow",
       [](FocusData& d) { d.state->start = std::numeric_limits<std::int64_t>::max() - kMinute; },
       "Invalid timer timestamps/duration"},
      {"timer in year 10000",
       [&](FocusData& d) {
         d.state->start = year_10000;
         d.state->end = year_10000 + 25 * kMinute;
       },
       "Invalid calendar date"},
      {"timer far beyond the represented dates",
       [](FocusData& d) {
         d.state->start = std::int64_t{1} << 61;
         // 2^61 ms lies far past year 10000 and is reported as out of range, not as a bad date.
         d.state->end = d.state->start + 25 * kMinute;
       },
       "Timestamp outside supported range"},
      {"timer task of only spaces", [](FocusData& d) { d.state->task = "   "; },
       "Invalid task/title name", true},
      {"days key not a date",
       [](FocusData& d) {
         d.days = {{"2024-02-30", {0, 0}}};
       },
       "Invalid calendar date"},
      {"baseline key not a date",
       [](FocusData& d) {
         d.baseline = FocusDays{{"2024-02-30", {0, 0}}};
       },
       "Invalid calendar date"},
      {"empty session key", [](FocusData& d) { rekey(d, ""); }, "Invalid session key"},
      {"session key with a letter", [](FocusData& d) { rekey(d, "12a"); }, "Invalid session key"},
      {"session key with a plus", [](FocusData& d) { rekey(d, "+" + kKey); },
       "Invalid session key"},
      {"session key with a minus", [](FocusData& d) { rekey(d, "-1"); }, "Invalid session key"},
      {"session date not a date", [](FocusData& d) { only_session(d).date = "2024-3-01"; },
       "Invalid calendar date"},
      {"session of 241 minutes", [](FocusData& d) { only_session(d).minutes = 241; },
       "Minutes must be 1\u2013240"},
      {"session key above the signed range", [](FocusData& d) { rekey(d, "10000000000000000000"); },
       "Session key out of range"},
      {"session key with a leading zero", [](FocusData& d) { rekey(d, "0" + kKey); },
       "Invalid session timestamps/duration"},
      {"session longer than planned", [](FocusData& d) { only_session(d).end += 1; },
       "Invalid session timestamps/duration"},
      {"session ending before its start",
       [](FocusData& d) { only_session(d).end = kEnd - 25 * kMinute - 1; },
       "Invalid session timestamps/duration"},
      {"session ending far beyond the represented dates",
       [](FocusData& d) {
         rekey(d, "9000000000000000000");
         // 9 × 10^18 fits in int64, but it is beyond the dates that can be represented.
         only_session(d).end = 9000000000000000000;
       },
       "Invalid session timestamp"},
      {"session date a day before the UTC date",
       [](FocusData& d) {
         // A session date may be one day off the UTC date of its end. days is cleared because its
         // 2024-03-01 minutes would no longer be covered by any session.
         only_session(d).date = "2024-02-29";
         d.days.clear();
       },
       nullptr},
      {"session date a day after the UTC date",
       [](FocusData& d) {
         only_session(d).date = "2024-03-02";
         d.days.clear();
       },
       nullptr},
      {"session date two days before", [](FocusData& d) { only_session(d).date = "2024-02-28"; },
       "Session date disagrees with end timestamp"},
      {"session date two days after", [](FocusData& d) { only_session(d).date = "2024-03-03"; },
       "Session date disagrees with end timestamp"},
      {"session ended at its start crediting nothing",
       [](FocusData& d) {
         // A session whose end equals its start may credit 0 minutes.
         only_session(d).end = kEnd - 25 * kMinute;
         only_session(d).credited_minutes = 0;
         d.days.clear();
       },
       nullptr},
      {"session ended at its start crediting a minute",
       [](FocusData& d) {
         only_session(d).end = kEnd - 25 * kMinute;
         only_session(d).credited_minutes = 1;
       },
       "Invalid session credit/type"},
      {"break crediting a minute",
       [](FocusData& d) {
         only_session(d).type = "break";
         only_session(d).credited_minutes = 1;
       },
       "Invalid session credit/type"},
      {"credit above the plan", [](FocusData& d) { only_session(d).credited_minutes = 26; },
       "Invalid session credit/type"},
      {"credit above the elapsed minutes",
       [](FocusData& d) {
         // The end is 9 min 59 s after the start, so only 9 whole minutes have passed and a credit
         // of 10 fails.
         only_session(d).end = kEnd - 25 * kMinute + 9 * kMinute + 59000;
         only_session(d).credited_minutes = 10;
       },
       "Invalid session credit/type"},
      {"session type unknown", [](FocusData& d) { only_session(d).type = "nap"; },
       "Invalid session credit/type"},
      {"session task of only spaces", [](FocusData& d) { only_session(d).task = "\t "; },
       "Invalid task/title name", true},
      {"the session keyed 10 is checked before the one keyed 9",
       [](FocusData& d) {
         FocusSession bad_date = only_session(d);
         bad_date.date = "2024-02-30";
         d.sessions = FocusSessions{{"9", bad_date}, {"10", bad_date}};
         d.sessions->at("10").type = "Focus";
         // Key "10" sorts before "9" and fails first. Its timestamps/duration check runs before
         // its type and date checks.
         d.sessions->at("10").date = "1970-01-01";
       },
       "Invalid session timestamps/duration"},
      {"legacy baseline disagrees with days",
       [](FocusData& d) {
         d.sessions.reset();
         // With no session ledger, the baseline must equal days, here 30 against 25 minutes.
         d.baseline = FocusDays{{"2024-03-01", {1, 30}}};
       },
       "Baseline without a session ledger disagrees with legacy days; manual recovery needed"},
      {"credits of one date past the 32-bit range",
       [](FocusData& d) {
         // The baseline's 4294967295 plus the session's 25 minutes exceed the 32-bit range.
         d.baseline = FocusDays{{"2024-03-01", {0, 4294967295u}}};
       },
       "Focus total overflow"},
      {"days with untracked minutes", [](FocusData& d) { d.days["2024-03-01"].minutes = 50; },
       "Focus days contain untracked minutes; preserve/recover the legacy baseline before editing"},
      {"untracked minutes covered by the baseline",
       [](FocusData& d) {
         // days claims 50 minutes but only the session's 25 are tracked. With a baseline of 25 the
         // total is 25 + 25 = 50, which covers it.
         d.days["2024-03-01"].minutes = 50;
         d.baseline = FocusDays{{"2024-03-01", {1, 25}}};
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is run under both zones and expects the same outcome.
    for (const LocalZone* zone : {utc.get(), berlin->get()}) {
      FocusData data = valid_record();
      c.change(data);
      const FocusData before = data;
      const Status status = validate_focus_data(data, *zone);
      if (c.message == nullptr) {
        EXPECT_TRUE(status.ok()) << status.error();
      } else {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.message);
      }
      // Cases that trim are excused from the unchanged-record check.
      if (!c.trims) {
        EXPECT_EQ(data, before) << "the check changes nothing here";
      }
    }
  }
}

TEST(FocusData, TrimsTaskNamesAndDoesNotNormalise) {
  const auto utc = fixed_zone(std::chrono::seconds{0});
  FocusData data = valid_record();
  data.state->task = "  Read a chapter ";
  // U+3000 and U+00A0 count as white space and are trimmed, but the check leaves days as given.
  // Days below the tracked 25 minutes pass, and no baseline is created.
  only_session(data).task = "\u3000Sketch\u00A0";
  data.days["2024-03-01"] = {0, 3};
  ASSERT_TRUE(validate_focus_data(data, *utc).ok());
  EXPECT_EQ(data.state->task, "Read a chapter");
  EXPECT_EQ(only_session(data).task, "Sketch");
  EXPECT_EQ(data.days.at("2024-03-01"), (FocusDay{0, 3}));
  EXPECT_FALSE(data.baseline.has_value());

  FocusData legacy{std::nullopt, {{"2024-03-01", {1, 25}}}, std::nullopt, std::nullopt};
  ASSERT_TRUE(validate_focus_data(legacy, *utc).ok());
  // A legacy record with no sessions stays without sessions after the check.
  EXPECT_FALSE(legacy.sessions.has_value());
}

TEST(FocusData, TimerLocalDateInBerlin) {
  auto berlin = named_zone("Europe/Berlin");
  ASSERT_TRUE(berlin.ok());
  // Starts at 23:50 local on 9999-12-31: its end falls in year 10000 in Berlin but not in UTC.
  const std::int64_t start =
      instant(date::sys_days{date::year{9999} / 12 / 31}, hours{22} + minutes{50});
  FocusData data{TimerState{"break", 15, start, start + 15 * kMinute, std::nullopt}, {}, {}, {}};
  EXPECT_TRUE(validate_focus_data(data, *fixed_zone(std::chrono::seconds{0})).ok());
  const Status in_berlin = validate_focus_data(data, **berlin);
  ASSERT_FALSE(in_berlin.ok());
  EXPECT_EQ(in_berlin.error(), "Invalid calendar date");
}

}  // namespace
}  // namespace tolvik
