/*
 * Runs validate_sleep_data over hand-built SleepData values. Minutes of the day must lie from 0 to
 * 1439 and keys must be real calendar dates. Cases that break two rules show which message wins.
 */
#include "records/sleep_data.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// When a wake minute and a bed date are both bad, the wake error is reported. In the plan the bad
// start date wins over the bad minutes, so the plan date is checked before its minutes.
TEST(SleepData, CheckMessages) {
  struct Case {
    const char* name;
    SleepData data;
    const char* message;  // nullptr: passes
  } cases[] = {
      {"empty, no plan", {}, nullptr},
      {"last minute of the day",
       {{{"2024-03-01", 1439}}, {{"2024-03-01", 0}}, std::nullopt},
       nullptr},
      {"wake at 1440", {{{"2024-03-01", 1440}}, {}, std::nullopt}, "Invalid minutes of day"},
      {"bed at 1440", {{}, {{"2024-03-01", 1440}}, std::nullopt}, "Invalid minutes of day"},
      {"bed key not a date", {{}, {{"2024-02-30", 600}}, std::nullopt}, "Invalid calendar date"},
      {"a bad wake wins over a bad bed",
       {{{"2024-03-01", 1440}}, {{"2024-02-30", 600}}, std::nullopt},
       "Invalid minutes of day"},
      {"plan at the bounds", {{}, {}, SleepPlan{"2024-03-01", 0, 1439}}, nullptr},
      {"plan with bed 1440", {{}, {}, SleepPlan{"2024-03-01", 420, 1440}}, "Invalid plan minutes"},
      {"plan with wake 1440", {{}, {}, SleepPlan{"2024-03-01", 1440, 0}}, "Invalid plan minutes"},
      {"plan starting on no date",
       {{}, {}, SleepPlan{"2024-13-01", 1440, 0}},
       "Invalid calendar date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = validate_sleep_data(c.data);
    // A missing message and a passing status both become "", so the two compare equal.
    EXPECT_EQ(status.ok() ? std::string() : status.error(), c.message ? c.message : "");
  }
}

}  // namespace
}  // namespace tolvik
