/*
 * Checks a list of extra countdowns: the count limit first, then each record in order. Each id
 * must be 1 to 40 ASCII letters, digits, hyphens or underscores and unique in the list, and the
 * title and both dates must be valid, with the end not before the start.
 */
#include "records/countdown.hpp"

#include <set>
#include <string_view>

#include "records/validate.hpp"

namespace tolvik {
namespace {

constexpr std::size_t kMaxCountdownIdBytes = 40;

bool is_countdown_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxCountdownIdBytes) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// seen_ids holds views into the records' own id strings, so the vector must not be resized while
// the set is in use.
Status validate_countdown(ExtraCountdown& countdown, std::set<std::string_view>& seen_ids) {
  TOLVIK_CHECK(ensure(is_countdown_id(countdown.id), "Invalid countdown ID"));
  TOLVIK_CHECK(ensure(seen_ids.insert(countdown.id).second, "Duplicate countdown IDs"));
  TOLVIK_CHECK(validate_name(countdown.title));
  TOLVIK_CHECK(validate_date(countdown.start_date));
  TOLVIK_CHECK(validate_date(countdown.end_date));
  return ensure(countdown.end_date >= countdown.start_date, "End date precedes start date");
}

}  // namespace

Status validate_extra_countdowns(std::vector<ExtraCountdown>& countdowns) {
  // Checked before any record, so a list of 13 fails on its count alone.
  if (countdowns.size() > kMaxExtraCountdowns) return fail("At most 12 extra countdowns");
  std::set<std::string_view> seen_ids;
  for (auto& countdown : countdowns) {
    TOLVIK_CHECK(validate_countdown(countdown, seen_ids));
  }
  return {};
}

}  // namespace tolvik
