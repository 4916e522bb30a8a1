/*
 * Checks validate_spaces_file and validate_subtasks by applying one edit per case to a file that
 * starts valid, then comparing the first error message against the expected text, or against ""
 * for a pass. make_space builds a space that passes every rule and with_spaces adds such spaces to
 * the default file. run_cases runs each edit on a fresh copy of that file. Several cases break two
 * rules at once, and the expected message then fixes which rule the validator reaches first. The
 * last two tests show that validation trims names in place and that a subtask map that fails is
 * emptied.
 */
#include "records/spaces.hpp"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Every field is set to a value that passes, so a case only needs to change one field to make a
// single rule fail. The checklist log id comes from the space id: "a-b_c" gives "Space_a_b_c".
// Because of this, the different ids used in these tests also give different log ids.
Space make_space(const std::string& id) {
  Space space;
  space.id = id;
  space.name = "Work";
  space.color = "#112233";
  space.habits.title = "Work tasks";
  space.habits.log_id = "Space_" + id;
  // Space ids may contain '-' but log ids may not (see "hyphen in log id"), so turning each hyphen
  // into '_' keeps ids such as "a-b_c" from failing the log id rule.
  std::replace(space.habits.log_id.begin(), space.habits.log_id.end(), '-', '_');
  space.habits.start_date = "2026-01-01";
  space.habits.tasks = {"Plan", "Review", "Ship"};
  return space;
}

// The default file holds no spaces (see DefaultHoldsTheMainSpaceOnly), so the result has exactly
// count spaces, with ids "s0", "s1" and so on, and distinct log ids.
SpacesFile with_spaces(int count) {
  SpacesFile file = default_spaces_file();
  for (int i = 0; i < count; ++i) file.spaces.push_back(make_space("s" + std::to_string(i)));
  return file;
}

// Yields count distinct strings, prefix0 through prefix{count-1}, so count limits can be reached
// without setting off the duplicate checks.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

struct Case {
  const char* name;
  std::function<void(SpacesFile&)> edit;
  std::string message;  // empty: passes
};

// Each case edits its own fresh one-space file, so no case sees another's edits. A pass is mapped
// to "" so that a single EXPECT_EQ covers both outcomes, and SCOPED_TRACE names the case whose
// comparison failed.
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpacesFile file = with_spaces(1);
    c.edit(file);
    const Status status = validate_spaces_file(file);
    EXPECT_EQ(status ? "" : status.error(), c.message);
  }
}

// Precondition: f.spaces is not empty. This holds for every file that run_cases hands to an edit,
// unless the edit itself replaces the list.
Space& first(SpacesFile& f) {
  return f.spaces[0];
}

// The default file passes unchanged, with format version 1 and a main space that has no subtasks,
// and with no other spaces or focus sessions.
TEST(SpacesFile, DefaultHoldsTheMainSpaceOnly) {
  SpacesFile file = default_spaces_file();
  EXPECT_TRUE(validate_spaces_file(file));
  EXPECT_EQ(file.version, 1u);
  EXPECT_EQ(file.main.name, "Personal");
  EXPECT_EQ(file.main.color, "#58a6ff");
  EXPECT_TRUE(file.main.subtasks.empty() && file.spaces.empty() && file.focus.empty());
}

TEST(ValidateSpacesFile, VersionMainAndSpaceList) {
  run_cases({
      {"version 2 before everything",
       [](SpacesFile& f) {
         // Two faults are set here, yet only the version message comes back, so the version is
         // checked before anything in the main space.
         f.version = 2;
         f.main.name = "";
       },
       "Unknown spaces file version"},
      {"version 0", [](SpacesFile& f) { f.version = 0; }, "Unknown spaces file version"},
      {"blank main name", [](SpacesFile& f) { f.main.name = " "; }, "Invalid task/title name"},
      {"bad main colour", [](SpacesFile& f) { f.main.color = "#abc"; }, "Invalid colour"},
      {"twelve spaces", [](SpacesFile& f) { f = with_spaces(12); }, ""},
      {"thirteen spaces", [](SpacesFile& f) { f = with_spaces(13); }, "At most 12 spaces"},
      {"main name before count",
       [](SpacesFile& f) {
         // Thirteen spaces plus a blank main name report the name, so the main space is validated
         // before the limit on the number of spaces.
         f = with_spaces(13);
         f.main.name = "";
       },
       "Invalid task/title name"},
      {"good ids",
       [](SpacesFile& f) {
         // Ids at the edges of the rule: one digit, a hyphen and an underscore inside, exactly 40
         // bytes, and "main", which is accepted as an ordinary space id.
         f.spaces = {make_space("work"), make_space("0"), make_space("a-b_c"),
                     make_space(std::string(40, 'w')), make_space("main")};
       },
       ""},
      {"upper-case id", [](SpacesFile& f) { first(f).id = "Work"; }, "Invalid space ID"},
      {"leading hyphen", [](SpacesFile& f) { first(f).id = "-work"; }, "Invalid space ID"},
      {"41 bytes", [](SpacesFile& f) { first(f).id = std::string(41, 'w'); }, "Invalid space ID"},
      {"duplicate id after the first passes",
       [](SpacesFile& f) {
         // The second space gets a log id of its own, so the repeated space id is the only fault
         // left.
         f.spaces = {make_space("work"), make_space("work")};
         f.spaces[1].habits.log_id = "Other";
       },
       "Duplicate space IDs"},
      {"work then Work",
       [](SpacesFile& f) {
         // The repeat differs only in case, and it fails the lower-case format rule before any
         // duplicate comparison is made.
         f.spaces = {make_space("work"), make_space("work")};
         f.spaces[1].id = "Work";
       },
       "Invalid space ID"},
      {"blank space name", [](SpacesFile& f) { first(f).name = ""; }, "Invalid task/title name"},
      {"bad space colour", [](SpacesFile& f) { first(f).color = "112233"; }, "Invalid colour"},
  });
}

// Covers each space's habits checklist: the length and characters of the log id, log ids shared
// across spaces, start and end dates, the task list, and the daily completion minimum.
TEST(ValidateSpacesFile, Checklist) {
  run_cases({
      {"60-byte log id", [](SpacesFile& f) { first(f).habits.log_id = std::string(60, 'L'); }, ""},
      {"61-byte log id", [](SpacesFile& f) { first(f).habits.log_id = std::string(61, 'L'); },
       "Invalid log ID"},
      {"empty log id", [](SpacesFile& f) { first(f).habits.log_id = ""; }, "Invalid log ID"},
      {"hyphen in log id", [](SpacesFile& f) { first(f).habits.log_id = "Space-work"; },
       "Invalid log ID"},
      {"accented log id", [](SpacesFile& f) { first(f).habits.log_id = "Caf\u00E9"; },
       "Invalid log ID"},
      {"shared log id",
       [](SpacesFile& f) {
         // The space ids differ, but the log ids are equal, which fails: log ids must be unique
         // across spaces.
         f.spaces = {make_space("a"), make_space("b")};
         f.spaces[1].habits.log_id = f.spaces[0].habits.log_id;
       },
       "Two spaces share a log ID"},
      {"log ids differing in case",
       [](SpacesFile& f) {
         // Log ids are compared case-sensitively: two ids that differ only in letter case count as
         // distinct and pass.
         f.spaces = {make_space("a"), make_space("b")};
         f.spaces[0].habits.log_id = "Space_work";
         f.spaces[1].habits.log_id = "space_work";
       },
       ""},
      {"equal dates", [](SpacesFile& f) { first(f).habits.end_date = "2026-01-01"; }, ""},
      {"end before start", [](SpacesFile& f) { first(f).habits.end_date = "2025-12-31"; },
       "End date precedes start date"},
      {"impossible end date", [](SpacesFile& f) { first(f).habits.end_date = "2026-02-30"; },
       "Invalid calendar date"},
      {"title before log id",
       [](SpacesFile& f) {
         // The title is checked before the log id within a checklist.
         first(f).habits.title = "";
         first(f).habits.log_id = "bad-id";
       },
       "Invalid task/title name"},
      {"log id before start date",
       [](SpacesFile& f) {
         // The log id is checked before the start date; month 13 alone would give "Invalid
         // calendar date".
         first(f).habits.log_id = "bad-id";
         first(f).habits.start_date = "2026-13-01";
       },
       "Invalid log ID"},
      {"50 tasks", [](SpacesFile& f) { first(f).habits.tasks = numbered("t", 50); }, ""},
      {"51 tasks", [](SpacesFile& f) { first(f).habits.tasks = numbered("t", 51); },
       "Empty or duplicate tasks"},
      {"no tasks", [](SpacesFile& f) { first(f).habits.tasks.clear(); },
       "Empty or duplicate tasks"},
      {"tasks trim alike",
       [](SpacesFile& f) {
         // " Walk " trims to "Walk", so duplicates are found after trimming.
         first(f).habits.tasks = {"Walk", " Walk "};
       },
       "Empty or duplicate tasks"},
      {"case differs",
       [](SpacesFile& f) {
         // Task names are compared case-sensitively, so "Walk" and "walk" coexist.
         first(f).habits.tasks = {"Walk", "walk"};
       },
       ""},
      {"archived repeats",
       [](SpacesFile& f) {
         // Archived tasks may repeat and may share a name with an active task; neither is
         // rejected.
         first(f).habits.archived_tasks = {"Plan", "Old", "Old"};
       },
       ""},
      {"minimum 3 of 3", [](SpacesFile& f) { first(f).habits.day_complete_min = 3; }, ""},
      {"minimum 4 of 3", [](SpacesFile& f) { first(f).habits.day_complete_min = 4; },
       "Completion minimum exceeds task count"},
      {"minimum 0", [](SpacesFile& f) { first(f).habits.day_complete_min = 0; },
       "Completion minimum exceeds task count"},
  });
}

// Subtasks are capped at 30 per task, and a task name plus one of its subtasks at 120 units
// together. Countdowns are checked before focus sessions, and focus keys must be plain decimal
// integers.
TEST(ValidateSpacesFile, SubtasksCountdownsAndFocus) {
  run_cases({
      {"30 subtasks", [](SpacesFile& f) { first(f).subtasks["Plan"] = numbered("s", 30); }, ""},
      {"31 subtasks", [](SpacesFile& f) { first(f).subtasks["Plan"] = numbered("s", 31); },
       "At most 30 subtasks per task"},
      {"subtasks trim alike",
       [](SpacesFile& f) {
         // The trailing space is trimmed before the duplicate check.
         first(f).subtasks["Plan"] = {"Stretch", "Stretch "};
       },
       "Duplicate subtasks"},
      {"joined 120 units",
       [](SpacesFile& f) { f.main.subtasks[std::string(100, 'T')] = {std::string(17, 's')}; }, ""},
      {"joined 121 units",
       [](SpacesFile& f) { f.main.subtasks[std::string(100, 'T')] = {std::string(18, 's')}; },
       "Task and subtask together must be 120 characters or fewer"},
      {"unknown task and empty list", [](SpacesFile& f) { first(f).subtasks["Nothing"] = {}; }, ""},
      {"blank subtask key", [](SpacesFile& f) { f.main.subtasks[" "] = {"a"}; },
       "Invalid task/title name"},
      {"countdown fails before focus",
       [](SpacesFile& f) {
         // The first of the two dates is a day after the second, which reads as an end before a
         // start. The bad focus key "007" is also present, but the countdown error is reported, so
         // spaces are checked before focus.
         first(f).countdowns = {{"a", "T", "2026-01-02", "2026-01-01"}};
         f.focus["007"] = {"main", std::nullopt};
       },
       "End date precedes start date"},
      {"same countdown id in two spaces",
       [](SpacesFile& f) {
         // Countdown ids only have to be unique within a space: both spaces use "trip" and the
         // file passes.
         f.spaces = {make_space("a"), make_space("b")};
         f.spaces[0].countdowns = {{"trip", "T", "2026-01-01", "2026-01-01"}};
         f.spaces[1].countdowns = f.spaces[0].countdowns;
       },
       ""},
      {"good focus keys",
       [](SpacesFile& f) {
         // "0" alone is allowed. A 25-digit key also passes, so keys are not bounded by the range
         // of a 64-bit integer.
         for (const char* key : {"0", "1767225600000", "1234567890123456789012345"}) {
           f.focus[key] = {"main", std::nullopt};
         }
         // The space id "gone" matches no space in the file and the entry still passes: a focus
         // entry's space id is checked for format only.
         f.focus["5"] = {"gone", "Task"};
       },
       ""},
      {"leading zero",
       [](SpacesFile& f) {
         // {} leaves the optional task empty, so only the key can fail.
         f.focus["007"] = {"main", {}};
       },
       "Invalid focus session key"},
      {"negative",
       [](SpacesFile& f) {
         f.focus["-5"] = {"main", {}};
       },
       "Invalid focus session key"},
      {"letters",
       [](SpacesFile& f) {
         f.focus["12a"] = {"main", {}};
       },
       "Invalid focus session key"},
      {"fraction",
       [](SpacesFile& f) {
         f.focus["1.5"] = {"main", {}};
       },
       "Invalid focus session key"},
      {"empty key",
       [](SpacesFile& f) {
         f.focus[""] = {"main", {}};
       },
       "Invalid focus session key"},
      {"upper-case focus space",
       [](SpacesFile& f) {
         f.focus["1"] = {"Main", {}};
       },
       "Invalid space ID"},
      {"blank focus task",
       [](SpacesFile& f) {
         f.focus["1"] = {"main", " "};
       },
       "Invalid task/title name"},
  });
}

// validate_spaces_file stores the trimmed forms back into the file: space names, tasks, countdown
// titles, subtask keys and lists, and focus tasks.
TEST(ValidateSpacesFile, NormalisesNames) {
  SpacesFile file = with_spaces(1);
  file.spaces[0].name = "  Work ";
  file.spaces[0].habits.tasks = {" Plan", "Ship "};
  file.spaces[0].countdowns = {{"trip", " Trip ", "2026-01-01", "2026-02-01"}};
  // Both keys trim to "Walk". The result holds one entry, with the trimmed list of the entry whose
  // key was already "Walk", and no duplicate error.
  file.main.subtasks = {{" Walk", {"A"}}, {"Walk", {" B "}}};
  file.focus["1"] = {"main", "  Plan "};
  ASSERT_TRUE(validate_spaces_file(file));
  EXPECT_EQ(file.spaces[0].name, "Work");
  EXPECT_EQ(file.spaces[0].habits.tasks, (std::vector<std::string>{"Plan", "Ship"}));
  EXPECT_EQ(file.spaces[0].countdowns[0].title, "Trip");
  EXPECT_EQ(file.main.subtasks, (SubtaskMap{{"Walk", {"B"}}}));
  EXPECT_EQ(file.focus["1"].task, "Plan");
}

// Only B's list is bad, yet the whole map is cleared, including A's valid entry.
TEST(ValidateSubtasks, FailureLeavesTheMapEmpty) {
  SubtaskMap subtasks = {{"A", {"x"}}, {"B", {"y", "y"}}};
  const Status status = validate_subtasks(subtasks);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Duplicate subtasks");
  EXPECT_TRUE(subtasks.empty());
}

}  // namespace
}  // namespace tolvik
