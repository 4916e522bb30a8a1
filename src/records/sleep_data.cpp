/*
 * Checks a decoded sleep file. Every logged wake and bed entry needs a real calendar date and a
 * minute of day up to 1439. A plan, when present, needs a valid start date and in-range wake and
 * bed minutes.
 */
#include "records/sleep_data.hpp"

#include "records/validate.hpp"

namespace tolvik {
namespace {

// 23 × 60 + 59 is the last minute after midnight, so 07:30 is stored as 450.
constexpr std::uint32_t kLastMinuteOfDay = 1439;

Status validate_times(const MinutesByDate& times) {
  for (const auto& [date, minutes] : times) {
    if (Status s = validate_date(date); !s) return s;
    if (Status s = ensure(minutes <= kLastMinuteOfDay, "Invalid minutes of day"); !s) return s;
  }
  return {};
}

}  // namespace

Status validate_sleep_data(const SleepData& data) {
  if (Status s = validate_times(data.wakes); !s) return s;
  if (Status s = validate_times(data.beds); !s) return s;
  if (data.plan) {
    if (Status s = validate_date(data.plan->start); !s) return s;
    return ensure(data.plan->wake <= kLastMinuteOfDay && data.plan->bed <= kLastMinuteOfDay,
                  "Invalid plan minutes");
  }
  return {};
}

}  // namespace tolvik
