/*
 * Defaults and validation for the settings file. The default_* functions return value-initialised
 * groups, so every default lives in the header's member initialisers. validate_settings checks the
 * schema version, then countdown, habits, focus, sleep and appearance. The group checks take
 * references because name checks and the focus-threshold rebuild change values in place.
 */
#include "records/settings.hpp"

#include <utility>

#include "records/validate.hpp"

namespace tolvik {
namespace {

// 1440 is the number of minutes in one day.
constexpr std::uint32_t kMaxFocusThreshold = 1440;
constexpr std::uint32_t kMaxRoutineMinutes = 1440;
constexpr std::uint64_t kMaxAverageDays = 365;

// Inclusive at both ends; a NaN fails both comparisons and is refused.
bool within(double value, double low, double high) {
  return low <= value && value <= high;
}

Status validate_countdown_settings(CountdownSettings& countdown) {
  TOLVIK_CHECK(validate_date(countdown.start_date));
  TOLVIK_CHECK(validate_date(countdown.end_date));
  TOLVIK_CHECK(validate_name(countdown.title));
  // Dates are compared as text, which matches date order for a fixed-width form such as
  // "2026-10-01" < "2027-07-01"; equal dates pass.
  return ensure(countdown.end_date >= countdown.start_date, "End date precedes start date");
}

// Rebuilds the map under trimmed keys; of two keys that trim alike the later one wins.
Status validate_focus_thresholds(std::map<std::string, std::uint32_t>& thresholds) {
  // The map is emptied first, so a failing entry leaves it empty rather than half rebuilt.
  auto entries = std::exchange(thresholds, {});
  std::map<std::string, std::uint32_t> rebuilt;
  for (auto& [key, value] : entries) {
    // Example: keys " Read" and "Read" both trim to "Read"; " Read" sorts first, so the value
    // stored under "Read" is the one kept.
    std::string name = key;
    TOLVIK_CHECK(validate_name(name));
    // A value of 0, or anything above 1440, fails.
    TOLVIK_CHECK(ensure(value >= 1 && value <= kMaxFocusThreshold, "Invalid focus threshold"));
    rebuilt[std::move(name)] = value;
  }
  thresholds = std::move(rebuilt);
  return {};
}

Status validate_habit_settings(HabitSettings& habits) {
  TOLVIK_CHECK(validate_date(habits.start_date));
  // Skips both end-date checks when no end date is set.
  if (!habits.end_date.empty()) {
    TOLVIK_CHECK(validate_date(habits.end_date));
    TOLVIK_CHECK(ensure(habits.end_date >= habits.start_date, "End date precedes start date"));
  }
  TOLVIK_CHECK(validate_name(habits.title));
  TOLVIK_CHECK(ensure(is_log_id(habits.log_id), "Invalid log ID"));
  TOLVIK_CHECK(validate_names(habits.tasks));
  TOLVIK_CHECK(validate_names(habits.archived_tasks));
  TOLVIK_CHECK(
      ensure(!habits.tasks.empty() && all_distinct(habits.tasks), "Empty or duplicate tasks"));
  // With the four default tasks, the minimum may be 1 to 4.
  TOLVIK_CHECK(
      ensure(habits.day_complete_min >= 1 && habits.day_complete_min <= habits.tasks.size(),
             "Invalid completion minimum"));
  return validate_focus_thresholds(habits.focus_thresholds);
}

Status validate_presets(const std::vector<std::uint32_t>& options) {
  TOLVIK_CHECK(ensure(!options.empty(), "Empty presets"));
  for (const auto minutes : options) TOLVIK_CHECK(validate_minutes(minutes));
  return {};
}

Status validate_focus_settings(FocusSettings& focus) {
  TOLVIK_CHECK(validate_name(focus.title));
  TOLVIK_CHECK(validate_minutes(focus.block_minutes));
  TOLVIK_CHECK(validate_presets(focus.focus_options));
  TOLVIK_CHECK(validate_presets(focus.break_options));
  return validate_presets(focus.long_break_options);
}

}  // namespace

CountdownSettings default_countdown_settings() {
  return {};
}
HabitSettings default_habit_settings() {
  return {};
}
FocusSettings default_focus_settings() {
  return {};
}
SleepSettings default_sleep_settings() {
  return {};
}
Appearance default_appearance() {
  return {};
}
Settings default_settings() {
  return {};
}

// Bytes of non-ASCII characters fall outside every range and fail.
bool is_log_id(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

Status validate_sleep_settings(SleepSettings& sleep) {
  TOLVIK_CHECK(validate_name(sleep.title));
  TOLVIK_CHECK(ensure(within(sleep.awake_hours, 1, 24) && within(sleep.sleep_hours, 1, 24),
                      "Invalid awake/sleep hours"));
  // An empty bed target passes, but the wake target must always be a clock time.
  TOLVIK_CHECK(ensure(is_clock_time(sleep.target_wake) &&
                          (sleep.target_bed.empty() || is_clock_time(sleep.target_bed)),
                      "Invalid clock time"));
  TOLVIK_CHECK(validate_minutes(sleep.step_minutes));
  // Requires no_phone_minutes ≤ routine_minutes ≤ 1440, e.g. the defaults 60 ≤ 120.
  return ensure(sleep.average_days >= 1 && sleep.average_days <= kMaxAverageDays &&
                    sleep.routine_minutes <= kMaxRoutineMinutes &&
                    sleep.no_phone_minutes <= sleep.routine_minutes,
                "Invalid sleep phases/average");
}

Status validate_appearance(const Appearance& a) {
  for (const std::string* colour :
       {&a.background, &a.text, &a.green, &a.blue, &a.red, &a.orange, &a.yellow}) {
    TOLVIK_CHECK(validate_colour(*colour));
  }
  // rows must be exactly 7; cell size must be 3 to 30, gap and radius 0 to 10, and each opacity 0
  // to 1.
  return ensure(within(a.empty_opacity, 0, 1) && within(a.min_done_opacity, 0, 1) &&
                    within(a.future_opacity, 0, 1) && a.rows == 7 && within(a.cell_size, 3, 30) &&
                    within(a.gap, 0, 10) && within(a.radius, 0, 10),
                "Invalid appearance");
}

Status validate_settings(Settings& settings) {
  // Only schema 1 is accepted.
  TOLVIK_CHECK(ensure(settings.schema_version == 1, "Unknown settings schema version"));
  TOLVIK_CHECK(validate_countdown_settings(settings.countdown));
  TOLVIK_CHECK(validate_habit_settings(settings.habits));
  TOLVIK_CHECK(validate_focus_settings(settings.focus));
  TOLVIK_CHECK(validate_sleep_settings(settings.sleep));
  return validate_appearance(settings.appearance);
}

}  // namespace tolvik
