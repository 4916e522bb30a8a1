/*
 * Checks a parsed focus record part by part, stopping at the first failure and returning its
 * message. A running timer must be a focus or break whose end lies exactly its minutes after its
 * start, and both of its instants must format as local days. Per-day and baseline keys must be
 * dates. Each ledger session needs a decimal start key, an end within its planned length, a date
 * at most a day off the UTC day of its end, and a credit that fits. Only when all of these pass
 * does check_focus_ledger run.
 */
#include "records/focus_data.hpp"

#include <limits>
#include <string_view>

#include "focus/ledger.hpp"
#include "records/validate.hpp"

namespace tolvik {
namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr const char* kBadSessionTimes = "Invalid session timestamps/duration";

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The key's value, or nothing when it exceeds the signed 64-bit range.
std::optional<std::int64_t> read_decimal(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) {
    const int digit = c - '0';
    // Checked before multiplying, so value * 10 + digit never passes the maximum. With digit 7 the
    // bound is 922337203685477580, which that prefix meets, giving the maximum exactly; with digit
    // 8 the bound drops to 922337203685477579 and the same prefix is refused.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The day of a text that passed validate_date.
date::sys_days day_of(std::string_view date) {
  // Reads fixed offsets 0–3, 5–6 and 8–9, skipping the separators, and checks nothing itself.
  const auto number = [date](std::size_t at, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (date[i] - '0');
    return value;
  };
  return date::year{static_cast<int>(number(0, 4))} / date::month{number(5, 2)} /
         date::day{number(8, 2)};
}

Status validate_timer(TimerState& timer, const LocalZone& zone) {
  if (timer.type != "focus" && timer.type != "break") return fail("Invalid timer type");
  if (Status s = validate_minutes(timer.minutes); !s) return s;
  // Widened to 64 bits before multiplying, so even the largest minutes value fits; 25 minutes
  // gives 1,500,000 ms.
  const std::int64_t length = std::int64_t{timer.minutes} * kMsPerMinute;
  // The upper bound keeps start + length from overflowing, and end must then equal it exactly:
  // start 0 with 25 minutes needs end 1500000.
  const bool timed = timer.start >= 0 &&
                     timer.start <= std::numeric_limits<std::int64_t>::max() - length &&
                     timer.end == timer.start + length;
  if (!timed) return fail("Invalid timer timestamps/duration");
  for (const std::int64_t instant : {timer.start, timer.end}) {
    if (auto day = format_day(instant, zone); !day) return day.failure();
  }
  if (timer.task) return validate_name(*timer.task);
  return {};
}

Status validate_date_keys(const FocusDays& days) {
  for (const auto& [date, day] : days) {
    if (Status s = validate_date(date); !s) return s;
  }
  return {};
}

Status validate_session(const std::string& key, FocusSession& session) {
  if (!is_digits(key)) return fail("Invalid session key");
  if (Status s = validate_date(session.date); !s) return s;
  if (Status s = validate_minutes(session.minutes); !s) return s;
  const std::optional<std::int64_t> start = read_decimal(key);
  if (!start) return fail("Session key out of range");
  // Refuses leading zeros: "007" reads as 7, whose text "7" differs from the key.
  if (std::to_string(*start) != key) return fail(kBadSessionTimes);
  const std::int64_t length = std::int64_t{session.minutes} * kMsPerMinute;
  // start is not negative here, so end - start cannot overflow once end >= start.
  if (session.end < *start || session.end - *start > length) return fail(kBadSessionTimes);
  const std::optional<date::sys_days> end_day = supported_utc_day(session.end);
  if (!end_day) return fail("Invalid session timestamp");
  // Whole days from the end's UTC day to the session date; only -1, 0 and 1 pass.
  const auto gap = (day_of(session.date) - *end_day).count();
  if (gap < -1 || gap > 1) return fail("Session date disagrees with end timestamp");
  // A 25-minute session that ended 600000 ms after its start may credit at most 10 minutes, and
  // never more than its planned minutes.
  const bool credit_fits =
      session.credited_minutes <= session.minutes &&
      std::int64_t{session.credited_minutes} * kMsPerMinute <= session.end - *start;
  // A break must credit nothing.
  const bool kind_fits =
      session.type == "focus" || (session.type == "break" && session.credited_minutes == 0);
  if (!credit_fits || !kind_fits) return fail("Invalid session credit/type");
  if (session.task) return validate_name(*session.task);
  return {};
}

}  // namespace

Status validate_focus_data(FocusData& data, const LocalZone& zone) {
  if (data.state) {
    if (Status s = validate_timer(*data.state, zone); !s) return s;
  }
  if (Status s = validate_date_keys(data.days); !s) return s;
  if (data.baseline) {
    if (Status s = validate_date_keys(*data.baseline); !s) return s;
  }
  if (data.sessions) {
    for (auto& [key, session] : *data.sessions) {
      if (Status s = validate_session(key, session); !s) return s;
    }
  }
  // Normalising is the store's job, with its own block length; here the rules are only checked.
  return check_focus_ledger(data);
}

}  // namespace tolvik
