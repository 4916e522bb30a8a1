/*
 * Enforces the spaces file's rules and normalises names in place. validate_spaces_file checks the
 * version and the main space, then each further space in order, then the focus map, and stops at
 * the first failure. Names are trimmed by validate_name, and subtask maps are rebuilt under their
 * trimmed keys. One SeenIds lives across all spaces of a call, so space ids and habit log ids must
 * be unique across the whole file, not just within one space.
 */
#include "records/spaces.hpp"

#include <set>
#include <string_view>
#include <utility>

#include "records/settings.hpp"
#include "records/validate.hpp"

namespace tolvik {
namespace {

constexpr std::size_t kMaxSubtasks = 30;
constexpr std::size_t kMaxTasks = 50;
constexpr std::size_t kMaxLogIdBytes = 60;
constexpr std::size_t kMaxJoinedUnits = 120;
// A single angle quotation mark between two spaces; it counts three UTF-16 units toward the joined
// limit.
constexpr std::string_view kSubtaskJoin = " \u203A ";

// Space and log ids seen so far within one validation.
struct SeenIds {
  // Views into the file's own id strings; they stay valid because validation never reassigns ids
  // or log ids.
  std::set<std::string_view> spaces;
  std::set<std::string_view> logs;
};

Status validate_subtask_entry(const std::string& task, std::vector<std::string>& subtasks) {
  TOLVIK_CHECK(validate_names(subtasks));
  TOLVIK_CHECK(ensure(subtasks.size() <= kMaxSubtasks, "At most 30 subtasks per task"));
  TOLVIK_CHECK(ensure(all_distinct(subtasks), "Duplicate subtasks"));
  // Worked example: a 100-unit task plus the 3-unit separator leaves at most 17 units for each of
  // its subtasks.
  const std::size_t prefix_units = utf16_length(task) + utf16_length(kSubtaskJoin);
  for (const auto& subtask : subtasks) {
    TOLVIK_CHECK(ensure(prefix_units + utf16_length(subtask) <= kMaxJoinedUnits,
                        "Task and subtask together must be 120 characters or fewer"));
  }
  return {};
}

Status validate_space_habits(SpaceHabits& habits, SeenIds& seen) {
  TOLVIK_CHECK(validate_name(habits.title));
  TOLVIK_CHECK(
      ensure(is_log_id(habits.log_id) && habits.log_id.size() <= kMaxLogIdBytes, "Invalid log ID"));
  // insert reports false when an earlier space in this same call already used the log id.
  TOLVIK_CHECK(ensure(seen.logs.insert(habits.log_id).second, "Two spaces share a log ID"));
  TOLVIK_CHECK(validate_date(habits.start_date));
  if (!habits.end_date.empty()) {
    TOLVIK_CHECK(validate_date(habits.end_date));
    // Plain text comparison orders these correctly because validate_date has already fixed both to
    // YYYY-MM-DD.
    TOLVIK_CHECK(ensure(habits.end_date >= habits.start_date, "End date precedes start date"));
  }
  TOLVIK_CHECK(validate_names(habits.tasks));
  TOLVIK_CHECK(validate_names(habits.archived_tasks));
  TOLVIK_CHECK(ensure(
      !habits.tasks.empty() && habits.tasks.size() <= kMaxTasks && all_distinct(habits.tasks),
      "Empty or duplicate tasks"));
  // With three tasks, a minimum from 1 to 3 passes, while 0 or 4 fails; archived tasks do not
  // count toward the limit.
  return ensure(habits.day_complete_min >= 1 && habits.day_complete_min <= habits.tasks.size(),
                "Completion minimum exceeds task count");
}

Status validate_space(Space& space, SeenIds& seen) {
  TOLVIK_CHECK(validate_space_id(space.id));
  TOLVIK_CHECK(ensure(seen.spaces.insert(space.id).second, "Duplicate space IDs"));
  TOLVIK_CHECK(validate_name(space.name));
  TOLVIK_CHECK(validate_colour(space.color));
  TOLVIK_CHECK(validate_space_habits(space.habits, seen));
  TOLVIK_CHECK(validate_subtasks(space.subtasks));
  return validate_extra_countdowns(space.countdowns);
}

// A decimal number without leading zeros, of any length.
bool is_focus_key(std::string_view key) {
  // Accepts "0" alone but rejects "007" and the empty key.
  if (key.empty() || (key[0] == '0' && key.size() > 1)) return false;
  for (const char c : key) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Status validate_focus_entry(const std::string& key, SpaceFocus& entry) {
  TOLVIK_CHECK(ensure(is_focus_key(key), "Invalid focus session key"));
  TOLVIK_CHECK(validate_space_id(entry.space));
  if (entry.task) TOLVIK_CHECK(validate_name(*entry.task));
  return {};
}

}  // namespace

MainSpace default_main_space() {
  return {};
}
SpacesFile default_spaces_file() {
  return {};
}

Status validate_subtasks(SubtaskMap& subtasks) {
  // Moving the entries out first leaves the caller's map empty whenever a check below returns
  // early.
  SubtaskMap entries = std::exchange(subtasks, {});
  SubtaskMap rebuilt;
  for (auto& [key, list] : entries) {
    std::string task = key;
    TOLVIK_CHECK(validate_name(task));
    TOLVIK_CHECK(validate_subtask_entry(task, list));
    // The trimmed name can differ from the original key, so entries go into a fresh map rather
    // than being edited in place.
    rebuilt[std::move(task)] = std::move(list);
  }
  subtasks = std::move(rebuilt);
  return {};
}

Status validate_spaces_file(SpacesFile& file) {
  TOLVIK_CHECK(ensure(file.version == 1, "Unknown spaces file version"));
  TOLVIK_CHECK(validate_name(file.main.name));
  TOLVIK_CHECK(validate_colour(file.main.color));
  TOLVIK_CHECK(validate_subtasks(file.main.subtasks));
  TOLVIK_CHECK(ensure(file.spaces.size() <= kMaxSpaces, "At most 12 spaces"));
  SeenIds seen;
  for (auto& space : file.spaces) TOLVIK_CHECK(validate_space(space, seen));
  for (auto& [key, entry] : file.focus) TOLVIK_CHECK(validate_focus_entry(key, entry));
  return {};
}

}  // namespace tolvik
