// The change requests of habit tasks and spaces: ticking tasks and subtasks, renaming and
// archiving a task with its history, and replacing the spaces file while guarding each log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/operation.hpp"
#include "store/mutation.hpp"

namespace tolvik {

// What one space's checklist is made of within a working copy.
struct SpaceLog {
  const std::vector<std::string>* tasks;
  const SubtaskMap* subtasks;
  DailyLog* log;
};

// The main space for an absent id or "main"; a space's log is created empty when missing.
Result<SpaceLog> find_space_log(LoadedFolder& working, const std::optional<std::string>& space);

// Removes every occurrence of the entry, then appends it when done.
void set_log_entry(std::vector<std::string>& entries, const std::string& entry, bool done);
// The task and all its subtasks together.
void set_task_done(DailyLog& log, const std::string& date, const std::string& task, bool done,
                   const std::vector<std::string>& subtasks);
// One subtask; the task counts as done exactly when all its subtasks are.
void set_subtask_done(DailyLog& log, const std::string& date, const std::string& task,
                      const std::string& subtask, bool done,
                      const std::vector<std::string>& subtasks);
// Renames a task's entries and its subtask entries; a date keeps one of each entry.
void rename_in_daily_log(DailyLog& log, const std::string& from, const std::string& to);

Status apply_set_task(Mutation& mutation, SetTask& request);
Status apply_set_subtask(Mutation& mutation, SetSubtask& request);
Status apply_rename_task(Mutation& mutation, RenameTask& request);
Status apply_archive_task(Mutation& mutation, ArchiveTask& request);
Status apply_save_spaces(Mutation& mutation, SaveSpaces& request);

}  // namespace tolvik
