// The focus ledger's foundations: the local date of an instant and the check that keeps
// per-day totals equal to the legacy baseline plus the ledger's focus credits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <date/date.h>

#include "records/focus_data.hpp"
#include "records/local_zone.hpp"
#include "records/result.hpp"

namespace tolvik {

// The UTC calendar day of an instant (milliseconds, rounded down), when it lies within the
// dates this program represents (the years -32767 to 32767).
std::optional<date::sys_days> supported_utc_day(std::int64_t instant_ms);

// The local date of an instant as "%Y-%m-%d"; fails outside the represented dates and for
// local dates that are not valid calendar dates (years before 0100 or after 9999).
Result<std::string> format_day(std::int64_t instant_ms, const LocalZone& zone);

// Checks the ledger and, on success only, normalises `data`: a legacy record keeps its days as
// its baseline and gets an empty ledger, and `days` becomes baseline plus focus credits with
// counts in blocks of `block_minutes`. On failure `data` is left as it was.
Status validate_focus_ledger(FocusData& data, std::uint32_t block_minutes);

// What `validate_focus_ledger` would answer, without changing anything.
Status check_focus_ledger(const FocusData& data);

}  // namespace tolvik
