/*
 * Applies habit-task and space requests to a Mutation's working copy of the folder. Each apply
 * function checks its request's names and date. It picks the main space or a named one, then edits
 * settings, spaces, logs and focus data in memory. Renaming in the main space also queues rewrites
 * into mutation.writes for logs that no current space owns. Renaming carries a task's history
 * through logs, subtasks, thresholds and focus records. Archiving keeps at least one active task,
 * and saving spaces refuses a change that would lose a log or an active task's history.
 */
#include "store/task_requests.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "records/daily_log_json.hpp"
#include "records/validate.hpp"
#include "store/documents.hpp"
#include "store/paths.hpp"

namespace tolvik {
namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// With an empty subtask, this gives the prefix shared by all of a task's subtask entries, which
// rename_in_daily_log matches on.
std::string subtask_entry(const std::string& task, const std::string& subtask) {
  return task + std::string(kSubtaskJoiner) + subtask;
}

// The pointer is into the spaces vector and stays valid only while that vector is not resized.
Space* find_space(SpacesFile& spaces, const std::string& id) {
  const auto found = std::find_if(spaces.spaces.begin(), spaces.spaces.end(),
                                  [&](const Space& space) { return space.id == id; });
  return found == spaces.spaces.end() ? nullptr : &*found;
}

// A log in its list form ticks every given task on each listed date.
DailyLog entries_of(DailyLogFile log, const std::vector<std::string>& tasks) {
  if (auto* entries = std::get_if<DailyLogFile::Entries>(&log.form)) return std::move(*entries);
  DailyLog entries;
  for (const std::string& day : std::get<DailyLogFile::Dates>(log.form)) entries[day] = tasks;
  return entries;
}

// `to` must be the task itself or a name neither active nor archived.
Status check_new_name(const std::string& from, const std::string& to,
                      const std::vector<std::string>& tasks,
                      const std::vector<std::string>& archived) {
  // Renaming a task to its own name passes. For example, from "read" to "read" is allowed, while
  // to an archived "write" is refused.
  if (to != from && (contains(tasks, to) || contains(archived, to))) {
    return fail("Task name already exists");
  }
  return {};
}

template <class Map>
void move_key(Map& map, const std::string& from, const std::string& to) {
  // An absent key leaves the map unchanged. insert_or_assign overwrites a value already under
  // `to`, so {a: 1, b: 2} with a moved to b gives {b: 1}.
  auto node = map.extract(from);
  if (node.empty()) return;
  node.key() = to;
  map.insert_or_assign(to, std::move(node.mapped()));
}

// Retires a task: out of the active list, into the archived list once, and the completion
// minimum no higher than the tasks left.
template <class Habits>
Status archive_in(Habits& habits, const std::string& task) {
  if (!contains(habits.tasks, task)) return fail("Unknown active task");
  // A list of one active task cannot be archived from.
  if (habits.tasks.size() < 2) return fail("Keep at least one active task");
  std::erase(habits.tasks, task);
  if (!contains(habits.archived_tasks, task)) habits.archived_tasks.push_back(task);
  // For example, three tasks with a minimum of 3 become two tasks with a minimum of 2; a lower
  // minimum is kept.
  habits.day_complete_min = std::min<std::uint32_t>(
      habits.day_complete_min, static_cast<std::uint32_t>(habits.tasks.size()));
  return {};
}

Status rename_in_main(Mutation& mutation, const std::string& from, const std::string& to) {
  LoadedFolder& working = mutation.working;
  HabitSettings& habits = working.settings.habits;
  if (!contains(habits.tasks, from)) return fail("Unknown active task");
  TOLVIK_CHECK(check_new_name(from, to, habits.tasks, habits.archived_tasks));
  std::replace(habits.tasks.begin(), habits.tasks.end(), from, to);
  move_key(habits.focus_thresholds, from, to);
  move_key(working.spaces.main.subtasks, from, to);

  // Every log that belongs to no current space: old main logs and logs of removed spaces too.
  const std::vector<std::string> space_logs = space_log_file_names(working.spaces);
  for (const auto& [name, text] : working.file_texts) {
    if (!name.starts_with("daily-log-") || contains(space_logs, name)) continue;
    Result<DailyLogFile> read = parse_daily_log_text(text);
    if (!read) return read.failure();
    // A list-form log ticks the tasks active before this request, which still hold the old name.
    // Each such log is queued to be written even when the rename changes nothing in it.
    DailyLog log = entries_of(std::move(*read), mutation.settings_before.habits.tasks);
    rename_in_daily_log(log, from, to);
    mutation.writes[name] = document_text(log);
  }
  // The main log in memory is renamed too.
  rename_in_daily_log(working.daily_log, from, to);

  FocusData& focus = working.focus;
  // Both the running timer and every recorded session follow the new name.
  if (focus.state && focus.state->task == from) focus.state->task = to;
  if (focus.sessions) {
    for (auto& [key, session] : *focus.sessions) {
      if (session.task == from) session.task = to;
    }
  }
  return {};
}

Status rename_in_space(LoadedFolder& working, const std::string& id, const std::string& from,
                       const std::string& to) {
  Space* space = find_space(working.spaces, id);
  if (!space) return fail("Unknown space");
  SpaceHabits& habits = space->habits;
  if (!contains(habits.tasks, from)) return fail("Unknown active task");
  TOLVIK_CHECK(check_new_name(from, to, habits.tasks, habits.archived_tasks));
  std::replace(habits.tasks.begin(), habits.tasks.end(), from, to);
  move_key(space->subtasks, from, to);
  // Only a loaded log is renamed; none is created here.
  if (auto log = working.space_logs.find(id); log != working.space_logs.end()) {
    rename_in_daily_log(log->second, from, to);
  }
  // A space's focus history lives in the spaces file's attributions, matched by space id and old
  // task name.
  for (auto& [key, attribution] : working.spaces.focus) {
    if (attribution.space == id && attribution.task == from) attribution.task = to;
  }
  return {};
}

}  // namespace

// The returned pointers point into `working` and must not outlive it.
Result<SpaceLog> find_space_log(LoadedFolder& working, const std::optional<std::string>& space) {
  const std::optional<std::string> id = normalize_space_id(space);
  if (!id) {
    return SpaceLog{&working.settings.habits.tasks, &working.spaces.main.subtasks,
                    &working.daily_log};
  }
  Space* found = find_space(working.spaces, *id);
  if (!found) return fail("Unknown space");
  // operator[] creates an empty log for a space whose log was never loaded.
  return SpaceLog{&found->habits.tasks, &found->subtasks, &working.space_logs[*id]};
}

// For example, [a, b, a] with a set done gives [b, a], and with a set not done gives [b].
void set_log_entry(std::vector<std::string>& entries, const std::string& entry, bool done) {
  std::erase(entries, entry);
  if (done) entries.push_back(entry);
}

void set_task_done(DailyLog& log, const std::string& date, const std::string& task, bool done,
                   const std::vector<std::string>& subtasks) {
  std::vector<std::string>& entries = log[date];
  // The task and all its subtask entries end in the same state.
  set_log_entry(entries, task, done);
  for (const std::string& subtask : subtasks) {
    set_log_entry(entries, subtask_entry(task, subtask), done);
  }
}

void set_subtask_done(DailyLog& log, const std::string& date, const std::string& task,
                      const std::string& subtask, bool done,
                      const std::vector<std::string>& subtasks) {
  std::vector<std::string>& entries = log[date];
  set_log_entry(entries, subtask_entry(task, subtask), done);
  // For example, with subtasks {x, y} and x already done, ticking y makes the check true and
  // appends the task; unticking either removes it.
  const bool all = std::all_of(subtasks.begin(), subtasks.end(), [&](const std::string& each) {
    return contains(entries, subtask_entry(task, each));
  });
  set_log_entry(entries, task, all);
}

void rename_in_daily_log(DailyLog& log, const std::string& from, const std::string& to) {
  // The prefix is the old name plus the joiner, so a task whose name only begins with the old name
  // is not touched.
  const std::string prefix = subtask_entry(from, "");
  for (auto& [date, entries] : log) {
    for (std::string& entry : entries) {
      if (entry == from) {
        entry = to;
      } else if (entry.starts_with(prefix)) {
        entry = subtask_entry(to, entry.substr(prefix.size()));
      }
    }
    std::set<std::string> seen;
    // The first copy of each entry is kept. For example, renaming b to a on [a, b] gives [a, a]
    // and then [a].
    std::erase_if(entries, [&](const std::string& entry) { return !seen.insert(entry).second; });
  }
}

Status apply_set_task(Mutation& mutation, SetTask& request) {
  TOLVIK_CHECK(validate_date(request.date));
  TOLVIK_CHECK(validate_name(request.task));
  const Result<SpaceLog> space = find_space_log(mutation.working, request.space);
  if (!space) return space.failure();
  if (!contains(*space->tasks, request.task)) return fail("Unknown active task");
  const auto subtasks = space->subtasks->find(request.task);
  set_task_done(*space->log, request.date, request.task, request.done,
                subtasks == space->subtasks->end() ? std::vector<std::string>{} : subtasks->second);
  return {};
}

Status apply_set_subtask(Mutation& mutation, SetSubtask& request) {
  TOLVIK_CHECK(validate_date(request.date));
  TOLVIK_CHECK(validate_name(request.task));
  TOLVIK_CHECK(validate_name(request.subtask));
  const Result<SpaceLog> space = find_space_log(mutation.working, request.space);
  if (!space) return space.failure();
  if (!contains(*space->tasks, request.task)) return fail("Unknown active task");
  const auto subtasks = space->subtasks->find(request.task);
  // The subtask must belong to this task, which also keeps the all_of check in set_subtask_done
  // from running on an empty list.
  if (subtasks == space->subtasks->end() || !contains(subtasks->second, request.subtask)) {
    return fail("Unknown subtask");
  }
  set_subtask_done(*space->log, request.date, request.task, request.subtask, request.done,
                   subtasks->second);
  return {};
}

Status apply_rename_task(Mutation& mutation, RenameTask& request) {
  TOLVIK_CHECK(validate_name(request.from));
  TOLVIK_CHECK(validate_name(request.to));
  const std::optional<std::string> space = normalize_space_id(std::move(request.space));
  if (!space) return rename_in_main(mutation, request.from, request.to);
  return rename_in_space(mutation.working, *space, request.from, request.to);
}

Status apply_archive_task(Mutation& mutation, ArchiveTask& request) {
  TOLVIK_CHECK(validate_name(request.task));
  LoadedFolder& working = mutation.working;
  const std::optional<std::string> space = normalize_space_id(std::move(request.space));
  if (!space) {
    TOLVIK_CHECK(archive_in(working.settings.habits, request.task));
    // Only the main space has focus thresholds, so only it drops the archived task's entry.
    working.settings.habits.focus_thresholds.erase(request.task);
    return {};
  }
  Space* found = find_space(working.spaces, *space);
  if (!found) return fail("Unknown space");
  return archive_in(found->habits, request.task);
}

Status apply_save_spaces(Mutation& mutation, SaveSpaces& request) {
  LoadedFolder& working = mutation.working;
  SpacesFile& next = request.spaces;
  TOLVIK_CHECK(validate_spaces_file(next));
  // Focus attributions come from the working copy; whatever the request carried is replaced.
  next.focus = working.spaces.focus;
  for (const Space& space : next.spaces) {
    // Checked for every space, new or existing.
    if (space.habits.log_id == working.settings.habits.log_id) {
      return fail("A space cannot use the main task log");
    }
    const Space* old = find_space(working.spaces, space.id);
    if (!old) continue;
    // Only spaces that already exist are held to their log id and to keeping each active task as
    // active or archived.
    if (old->habits.log_id != space.habits.log_id) {
      return fail("Log ID cannot be changed; preserve the existing history file");
    }
    for (const std::string& task : old->habits.tasks) {
      if (!contains(space.habits.tasks, task) && !contains(space.habits.archived_tasks, task)) {
        return fail("Use archive or rename to preserve task history");
      }
    }
  }
  // Logs of spaces that are no longer listed leave the working copy.
  std::erase_if(working.space_logs, [&](const auto& entry) {
    return std::none_of(next.spaces.begin(), next.spaces.end(),
                        [&](const Space& space) { return space.id == entry.first; });
  });
  // A new space takes its log from the text read under its log id, converted with its own tasks. A
  // re-added space therefore regains its history, while a missing file gives an empty log.
  for (const Space& space : next.spaces) {
    if (working.space_logs.count(space.id) > 0) continue;
    DailyLog log;
    const auto text = working.file_texts.find(daily_log_file_name(space.habits.log_id));
    if (text != working.file_texts.end()) {
      Result<DailyLogFile> read = parse_daily_log_text(text->second);
      if (!read) return read.failure();
      log = entries_of(std::move(*read), space.habits.tasks);
    }
    working.space_logs.emplace(space.id, std::move(log));
  }
  // Replaced only after every check passed, so a refusal leaves the working spaces unchanged.
  working.spaces = std::move(next);
  return {};
}

}  // namespace tolvik
