/*
 * Tests the focus ledger helpers: format_day maps an instant to a local calendar date, and
 * validate_focus_ledger checks and normalises a FocusData record for a given block length.
 * check_focus_ledger is run on the same inputs as a check that takes no block length. Failing
 * cases must leave the record untouched. Passing cases compare the normalised days, sessions and
 * baseline field by field.
 */
#include "focus/ledger.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tolvik {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;

// Milliseconds since the epoch for a day's midnight UTC plus a time of day. For example, kMar30
// with 23 hours is that day's 23:00 UTC.
std::int64_t instant(date::sys_days day, milliseconds time_of_day = {}) {
  return (std::chrono::duration_cast<milliseconds>(day.time_since_epoch()) + time_of_day).count();
}

constexpr date::sys_days kMar30{date::year{2024} / 3 / 30};
constexpr date::sys_days kJun30{date::year{2024} / 6 / 30};

TEST(FormatDay, LocalDateAcrossZonesAndDaylightSaving) {
  auto berlin = named_zone("Europe/Berlin");
  ASSERT_TRUE(berlin.ok()) << berlin.error();
  const auto utc = fixed_zone(std::chrono::seconds{0});
  const auto kiritimati = fixed_zone(hours{14});
  // The zone is held by reference, so the zones above must outlive the table.
  struct Case {
    const char* name;
    const LocalZone& zone;
    std::int64_t instant;
    const char* expected;
  } cases[] = {
      {"epoch", *utc, 0, "1970-01-01"},
      {"one millisecond before epoch rounds down", *utc, -1, "1969-12-31"},
      {"plus fourteen hours moves the date", *kiritimati, instant(kJun30, hours{10}), "2024-07-01"},
      {"winter: last millisecond of the day in Berlin", **berlin,
       instant(kMar30, hours{23} - milliseconds{1}), "2024-03-30"},
      {"winter: midnight in Berlin is 23:00 UTC", **berlin, instant(kMar30, hours{23}),
       "2024-03-31"},
      {"after the spring gap the offset is two hours", **berlin,
       instant(kJun30, hours{22} + minutes{30}), "2024-07-01"},
      {"summer: 21:59 UTC is still the same day", **berlin,
       instant(kJun30, hours{21} + minutes{59}), "2024-06-30"},
      {"first day of year 0100", *utc, instant(date::sys_days{date::year{100} / 1 / 1}),
       "0100-01-01"},
      {"year 0099 is not a calendar date here", *utc,
       instant(date::sys_days{date::year{99} / 12 / 31}), "Invalid calendar date"},
      {"year 10000 is not a calendar date here", *utc,
       instant(date::sys_days{date::year{10000} / 1 / 1}), "Invalid calendar date"},
      {"last day of 9999, pushed over by the zone", *kiritimati,
       instant(date::sys_days{date::year{9999} / 12 / 31}, hours{12}), "Invalid calendar date"},
      {"first represented day, far before any zone rule", **berlin,
       instant(date::sys_days{date::year::min() / 1 / 1}, hours{12}), "Invalid calendar date"},
      {"last represented day, far after any zone rule", **berlin,
       instant(date::sys_days{date::year::max() / 12 / 31}), "Invalid calendar date"},
      {"one day past the represented days", *utc,
       instant(date::sys_days{date::year::max() / 12 / 31} + date::days{1}),
       "Timestamp outside supported range"},
      {"largest instant", *utc, std::numeric_limits<std::int64_t>::max(),
       "Timestamp outside supported range"},
      {"smallest instant", **berlin, std::numeric_limits<std::int64_t>::min(),
       "Timestamp outside supported range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> day = format_day(c.instant, c.zone);
    // A value or an error is compared against the same column, so one table covers both outcomes.
    EXPECT_EQ(day.ok() ? day.value() : day.error(), c.expected);
  }
}

// A session with a 25-minute plan and end 0; only the date, the credit and the type vary.
FocusSession focus(const char* date, std::uint32_t credited, const char* type = "focus") {
  return FocusSession{type, 25, credited, 0, date, std::nullopt};
}

// The days value is a pair whose second member is minutes. A legacy record (no sessions) must have
// a baseline whose minutes match its days, or the check fails. Totals past UINT32_MAX fail: kMax +
// 1 credits, or kMax baseline + 1 credit. Days with more minutes than baseline plus focus credits
// fail; a break's credit adds nothing.
TEST(FocusLedger, Failures) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    const char* name;
    FocusData data;
    std::uint32_t block;
    const char* message;
  } cases[] = {
      {"block length zero", FocusData{}, 0, "Block length must be positive"},
      {"legacy baseline disagrees",
       FocusData{std::nullopt,
                 {{"2024-03-01", {1, 25}}},
                 std::nullopt,
                 FocusDays{{"2024-03-01", {1, 30}}}},
       25, "Baseline without a session ledger disagrees with legacy days; manual recovery needed"},
      {"legacy baseline lacks a date of days",
       FocusData{std::nullopt, {{"2024-03-01", {0, 5}}}, std::nullopt, FocusDays{}}, 25,
       "Baseline without a session ledger disagrees with legacy days; manual recovery needed"},
      {"credits past the 32-bit range",
       FocusData{std::nullopt,
                 {},
                 FocusSessions{{"1", focus("2024-03-01", kMax)}, {"2", focus("2024-03-01", 1)}},
                 std::nullopt},
       25, "Focus total overflow"},
      {"baseline plus credits past the 32-bit range",
       FocusData{std::nullopt,
                 {},
                 FocusSessions{{"1", focus("2024-03-01", 1)}},
                 FocusDays{{"2024-03-01", {0, kMax}}}},
       25, "Focus total overflow"},
      {"days hold untracked minutes",
       FocusData{std::nullopt,
                 {{"2024-03-01", {2, 50}}},
                 FocusSessions{{"1", focus("2024-03-01", 25)}},
                 std::nullopt},
       25,
       "Focus days contain untracked minutes; preserve/recover the legacy baseline before editing"},
      {"a break credits nothing to its date",
       FocusData{std::nullopt,
                 {{"2024-03-01", {0, 5}}},
                 FocusSessions{{"1", focus("2024-03-01", 5, "break")}},
                 std::nullopt},
       25,
       "Focus days contain untracked minutes; preserve/recover the legacy baseline before editing"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FocusData before = c.data;
    const Status status = validate_focus_ledger(c.data, c.block);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.message);
    // check_focus_ledger takes no block length, so it passes only the zero-block case; every other
    // failure here is caught by it too.
    EXPECT_EQ(check_focus_ledger(before).ok(), c.block == 0);
    // The copy taken before the call proves a refused record is left exactly as it was.
    EXPECT_EQ(c.data, before) << "a failure leaves the record as it was";
  }
}

// Each case must first pass check_focus_ledger. The first member of a day is then recomputed as
// whole blocks: 74 minutes at block 25 gives 74 / 25 = 2, and 25 + 24 = 49 gives 1. Legacy days
// become the baseline and sessions becomes an empty map. Baseline minutes are compared while block
// counts are not, and a baseline date holding 0 minutes is accepted and added to days. Days below
// baseline plus credits are raised: 10 minutes becomes 25. A zero-credit focus adds its date,
// while a break adds none.
TEST(FocusLedger, Normalises) {
  struct Case {
    const char* name;
    FocusData data;
    std::uint32_t block;
    FocusDays days;
    FocusSessions sessions;
    FocusDays baseline;
  } cases[] = {
      {"legacy days become the baseline",
       FocusData{std::nullopt, {{"2024-03-01", {7, 74}}}, std::nullopt, std::nullopt},
       25,
       {{"2024-03-01", {2, 74}}},
       {},
       {{"2024-03-01", {7, 74}}}},
      {"legacy baseline equal apart from a date without minutes",
       FocusData{std::nullopt,
                 {{"2024-03-01", {1, 30}}},
                 std::nullopt,
                 FocusDays{{"2024-03-01", {9, 30}}, {"2024-03-02", {0, 0}}}},
       25,
       {{"2024-03-01", {1, 30}}, {"2024-03-02", {0, 0}}},
       {},
       {{"2024-03-01", {9, 30}}, {"2024-03-02", {0, 0}}}},
      {"days below the ledger are raised, dates added, breaks skipped",
       FocusData{std::nullopt,
                 {{"2024-03-01", {0, 10}}},
                 FocusSessions{{"10", focus("2024-03-01", 25)},
                               {"9", focus("2024-03-02", 0)},
                               {"8", focus("2024-03-03", 5, "break")}},
                 std::nullopt},
       25,
       {{"2024-03-01", {1, 25}}, {"2024-03-02", {0, 0}}},
       {{"10", focus("2024-03-01", 25)},
        {"9", focus("2024-03-02", 0)},
        {"8", focus("2024-03-03", 5, "break")}},
       {}},
      {"baseline and credits add up",
       FocusData{std::nullopt,
                 {{"2024-03-01", {1, 40}}},
                 FocusSessions{{"1", focus("2024-03-01", 24)}},
                 FocusDays{{"2024-03-01", {3, 25}}}},
       25,
       {{"2024-03-01", {1, 49}}},
       {{"1", focus("2024-03-01", 24)}},
       {{"2024-03-01", {3, 25}}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(check_focus_ledger(c.data).ok());
    const Status status = validate_focus_ledger(c.data, c.block);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(c.data.days, c.days);
    EXPECT_EQ(c.data.sessions, c.sessions);
    EXPECT_EQ(c.data.baseline, c.baseline);
  }
}

}  // namespace
}  // namespace tolvik
