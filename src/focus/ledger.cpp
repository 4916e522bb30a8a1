/*
 * Derives calendar days from millisecond instants and checks the focus ledger. normalise rebuilds
 * per-day minutes as the baseline plus the credited minutes of every "focus" session, and it fails
 * when a recorded day holds more minutes than that. It does not touch its input.
 * validate_focus_ledger writes the result back and sets block counts only after normalise
 * succeeds, while check_focus_ledger only reports. A record without a session ledger either takes
 * its days as the baseline or must match the baseline it already has on nonzero minutes.
 */
#include "focus/ledger.hpp"

#include <cstdio>
#include <limits>
#include <map>

#include "records/validate.hpp"

namespace tolvik {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward negative infinity, unlike built-in division. floor_div(-1500, 1000) starts at
// quotient -1 with remainder -500, then steps down to -2, while floor_div(1500, 1000) stays 1.
// Both callers pass positive divisors.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if (value % divisor != 0 && value < 0) --quotient;
  return quotient;
}

// The first and last days the date library represents; supported_utc_day compares day numbers
// against these bounds.
const date::sys_days kFirstDay{date::year::min() / date::January / 1};
const date::sys_days kLastDay{date::year::max() / date::December / 31};

// The date -> minutes of the entries that hold minutes; counts play no part.
std::map<std::string, std::uint32_t> nonzero_minutes(const FocusDays& days) {
  std::map<std::string, std::uint32_t> out;
  for (const auto& [date, day] : days) {
    if (day.minutes > 0) out.emplace(date, day.minutes);
  }
  return out;
}

// The ledger's outcome: the baseline to keep and the recomputed days (counts not yet set).
struct Normalised {
  std::optional<FocusDays> baseline;
  FocusDays totals;
};

Result<Normalised> normalise(const FocusData& data) {
  Normalised out{data.baseline, {}};
  if (!data.sessions) {
    // A legacy record seen for the first time adopts its own days as the baseline.
    if (!out.baseline) {
      out.baseline = data.days;
    } else if (nonzero_minutes(*out.baseline) != nonzero_minutes(data.days)) {
      return fail(
          "Baseline without a session ledger disagrees with legacy days; manual recovery needed");
    }
  }

  // Totals start as a copy of the baseline, so days that appear only in the baseline keep their
  // minutes.
  if (out.baseline) out.totals = *out.baseline;
  if (data.sessions) {
    for (const auto& [key, session] : *data.sessions) {
      if (session.type != "focus") continue;
      FocusDay& day = out.totals[session.date];
      // The sum is taken in 64 bits so overflow is caught instead of wrapping: 4294967290 existing
      // minutes plus a credit of 10 exceeds the 32-bit maximum and fails.
      const std::uint64_t sum = std::uint64_t{day.minutes} + session.credited_minutes;
      if (sum > std::numeric_limits<std::uint32_t>::max()) return fail("Focus total overflow");
      day.minutes = static_cast<std::uint32_t>(sum);
    }
  }

  // Each recorded day must be covered by the totals. A day holding 30 minutes where the totals
  // give 25 fails. A day holding fewer minutes than tracked passes, and the totals replace it.
  for (const auto& [date, day] : data.days) {
    const auto total = out.totals.find(date);
    const std::uint32_t tracked = total == out.totals.end() ? 0 : total->second.minutes;
    if (day.minutes > tracked) {
      return fail(
          "Focus days contain untracked minutes; preserve/recover the legacy baseline before "
          "editing");
    }
  }
  return out;
}

}  // namespace

std::optional<date::sys_days> supported_utc_day(std::int64_t instant_ms) {
  // Seconds first, then days, each rounded down: -1 ms becomes second -1 and then day -1, the last
  // day before the epoch.
  const std::int64_t day = floor_div(floor_div(instant_ms, kMsPerSecond), kSecondsPerDay);
  if (day < kFirstDay.time_since_epoch().count() || day > kLastDay.time_since_epoch().count()) {
    return std::nullopt;
  }
  return date::sys_days{date::days{day}};
}

Result<std::string> format_day(std::int64_t instant_ms, const LocalZone& zone) {
  if (!supported_utc_day(instant_ms)) return fail("Timestamp outside supported range");
  const date::sys_seconds instant{std::chrono::seconds{floor_div(instant_ms, kMsPerSecond)}};
  // The local date comes from the zone's conversion of the whole-second instant, so it can differ
  // from the UTC day checked above.
  const auto local_day = date::floor<date::days>(zone.to_local(instant));
  const date::year_month_day ymd{local_day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  // Rejects local dates that the stored date format cannot hold, even when the UTC day was in
  // range.
  if (Status valid = validate_date(text); !valid) return valid.failure();
  return std::string(text);
}

Status validate_focus_ledger(FocusData& data, std::uint32_t block_minutes) {
  if (block_minutes == 0) return fail("Block length must be positive");
  Result<Normalised> normalised = normalise(data);
  if (!normalised) return normalised.failure();
  // Counts are whole blocks rounded down: 55 minutes with 25-minute blocks gives 2. The zero check
  // above keeps this division defined.
  for (auto& [date, day] : normalised->totals) day.count = day.minutes / block_minutes;
  // A legacy record gains an empty ledger, so callers may dereference sessions after a successful
  // check.
  if (!data.sessions) data.sessions.emplace();
  // An absent baseline is stored as empty days.
  data.baseline = std::move(normalised->baseline).value_or(FocusDays{});
  data.days = std::move(normalised->totals);
  return {};
}

Status check_focus_ledger(const FocusData& data) {
  if (Result<Normalised> normalised = normalise(data); !normalised) return normalised.failure();
  return {};
}

}  // namespace tolvik
