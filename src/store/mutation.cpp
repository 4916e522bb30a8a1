/*
 * Applies one user operation to a folder's documents. Under the store's lock it scans the folder,
 * keeps copies of the loaded state, runs the operation's kind on a working copy, validates it, and
 * commits each document that differs from its copy. apply_operation drives this through
 * mutate_locked and calls the focus hook only after the lock is released. A timer whose end has
 * passed is settled before any kind runs. Resetting to the starter data takes its own locked path,
 * outside this frame.
 */
#include "store/mutation.hpp"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "focus/ledger.hpp"
#include "focus/timer.hpp"
#include "records/validate.hpp"
#include "sleep/sleep_times.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/intent.hpp"
#include "store/local_clock.hpp"
#include "store/paths.hpp"
#include "store/task_requests.hpp"

namespace tolvik {
namespace {

// Issues filed under a name with this prefix do not block begin_mutation; any other issue does.
constexpr std::string_view kRuntimePrefix = "runtime:";

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Checks the task against the main task list, or against the named space's own list. For a space,
// the task moves into a SpaceFocus and the timer runs with no task. The attribution is stored
// under the started timer's start time, written as decimal text.
Status apply_start_timer(Mutation& mutation, StartTimer& request, std::int64_t now,
                         const LocalZone& zone) {
  LoadedFolder& working = mutation.working;
  // "main" becomes none here, so it takes the main-list branch below.
  const std::optional<std::string> space = normalize_space_id(std::move(request.space));
  if (request.task) TOLVIK_CHECK(validate_name(*request.task));
  std::optional<SpaceFocus> attribution;
  std::optional<std::string> timer_task = request.task;
  if (!space) {
    if (request.task && !contains(working.settings.habits.tasks, *request.task)) {
      return fail("Unknown timer task");
    }
  } else {
    const auto& spaces = working.spaces.spaces;
    const auto found = std::find_if(spaces.begin(), spaces.end(),
                                    [&](const Space& candidate) { return candidate.id == *space; });
    if (found == spaces.end()) return fail("Unknown space");
    // Checked before request.task is moved into the attribution below.
    if (request.task && !contains(found->habits.tasks, *request.task)) {
      return fail("Unknown timer task");
    }
    // A space's timer carries no task of its own: the attribution keeps it.
    attribution = SpaceFocus{*space, std::move(request.task)};
    timer_task.reset();
  }
  TOLVIK_CHECK(start_focus_timer(working.focus, request.timer_type, request.minutes, timer_task,
                                 now, working.settings.focus.block_minutes, zone));
  if (attribution && working.focus.state) {
    working.spaces.focus[std::to_string(working.focus.state->start)] = std::move(*attribution);
  }
  return {};
}

// Adds the minutes that apply_kind credited when it settled an expired timer to those this stop
// credits. For example, 0 settled and 25 credited give "Counted 25 min of focus.", while a total
// of 0 gives the nothing-counted message.
Status apply_stop_timer(Mutation& mutation, std::int64_t now, const LocalZone& zone) {
  LoadedFolder& working = mutation.working;
  const Result<std::uint32_t> credited =
      finish_focus_timer(working.focus, now, working.settings.focus.block_minutes, zone);
  if (!credited) return credited.failure();
  const std::uint32_t total = mutation.settle_credit + *credited;
  mutation.credited_minutes = total;
  mutation.message = total > 0 ? "Counted " + std::to_string(total) + " min of focus."
                               : "Less than a minute or no uncredited focus; nothing counted.";
  return {};
}

// Without an estimate from the logged sleep and its settings this fails. The plan starts on the
// local day of now and keeps both estimate values in order.
Status apply_start_plan(Mutation& mutation, std::int64_t now, const LocalZone& zone) {
  LoadedFolder& working = mutation.working;
  const auto estimate = estimate_sleep_plan(working.sleep, working.settings.sleep);
  if (!estimate) return fail("Log a wake time before starting a plan");
  Result<std::string> start = format_day(now, zone);
  if (!start) return start.failure();
  working.sleep.plan = SleepPlan{std::move(*start), estimate->first, estimate->second};
  return {};
}

// Every current task must stay either active or archived in the new settings, and the log ID,
// which names the history file, must not change. After the swap the focus ledger is checked again
// against the new block length. A failure there returns before mutate_locked commits anything.
Status apply_save_settings(Mutation& mutation, SaveSettings& request) {
  LoadedFolder& working = mutation.working;
  Settings& next = request.settings;
  TOLVIK_CHECK(validate_settings(next));
  if (next.habits.log_id != working.settings.habits.log_id) {
    return fail("Log ID cannot be changed; preserve the existing history file");
  }
  for (const std::string& task : working.settings.habits.tasks) {
    if (!contains(next.habits.tasks, task) && !contains(next.habits.archived_tasks, task)) {
      return fail("Use archive or rename to preserve task history");
    }
  }
  working.settings = std::move(next);
  return validate_focus_ledger(working.focus, working.settings.focus.block_minutes);
}

// Step 6 of the frame: the kind itself.
Status apply_request(Mutation& mutation, Operation& operation, std::int64_t now,
                     const LocalZone& zone) {
  LoadedFolder& working = mutation.working;
  // Each branch is chosen at compile time; the static_assert at the end makes an operation
  // alternative without a branch fail to compile.
  return std::visit(
      [&](auto& request) -> Status {
        using Kind = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<Kind, SetTask>) {
          return apply_set_task(mutation, request);
        } else if constexpr (std::is_same_v<Kind, SetSubtask>) {
          return apply_set_subtask(mutation, request);
        } else if constexpr (std::is_same_v<Kind, RenameTask>) {
          return apply_rename_task(mutation, request);
        } else if constexpr (std::is_same_v<Kind, ArchiveTask>) {
          return apply_archive_task(mutation, request);
        } else if constexpr (std::is_same_v<Kind, SaveSpaces>) {
          return apply_save_spaces(mutation, request);
        } else if constexpr (std::is_same_v<Kind, StartTimer>) {
          return apply_start_timer(mutation, request, now, zone);
        } else if constexpr (std::is_same_v<Kind, StopTimer>) {
          return apply_stop_timer(mutation, now, zone);
        } else if constexpr (std::is_same_v<Kind, SettleTimer>) {
          // Nothing to do: apply_kind has already settled a timer whose end had passed.
          return Status{};
        } else if constexpr (std::is_same_v<Kind, LogSleep>) {
          return log_sleep_entry(working.sleep, request.entry, request.timestamp, zone);
        } else if constexpr (std::is_same_v<Kind, StartPlan>) {
          return apply_start_plan(mutation, now, zone);
        } else if constexpr (std::is_same_v<Kind, StopPlan>) {
          working.sleep.plan.reset();
          return Status{};
        } else if constexpr (std::is_same_v<Kind, ClearSleep>) {
          working.sleep.wakes.clear();
          working.sleep.beds.clear();
          working.sleep.plan.reset();
          return Status{};
        } else if constexpr (std::is_same_v<Kind, SaveSettings>) {
          return apply_save_settings(mutation, request);
        } else {
          static_assert(std::is_same_v<Kind, ResetStarter>);
          // apply_operation sends this kind to reset_starter before the frame runs, so reaching
          // here is a logic error.
          throw std::logic_error("reset_starter does not run in the frame");
        }
      },
      operation);
}

// The kind's writes under the store's lock: everything from the scan to the commit. The focus
// data before and after stay in the mutation for the hook.
Result<Mutation> mutate_locked(DataStore& store, Operation& operation, std::int64_t now,
                               Preferences& preferences) {
  // The guard holds the lock until return. The order is fixed: scan, copy the before-state, settle
  // and apply, validate, build writes, commit. Any failure returns before commit_files, so nothing
  // is written.
  Result<StoreGuard> guard = lock_store(store);
  if (!guard) return guard.failure();
  StoreState& state = **guard;
  const StoreEnv& env = store.env();
  // Copied out through the parameter so that apply_operation can still hand the preferences to the
  // focus hook after the lock is gone.
  preferences = clone_preferences(state.preferences);
  Result<LoadedFolder> scanned = scan_for_change(env, state, preferences);
  if (!scanned) return scanned.failure();
  Result<Mutation> mutation = begin_mutation(std::move(*scanned));
  if (!mutation) return mutation;
  if (Status applied = apply_kind(*mutation, operation, now, env.zone); !applied) {
    return applied.failure();
  }
  if (Status valid = validate_working_copy(*mutation, env.zone); !valid) return valid.failure();
  finish_write_set(*mutation);
  if (Status committed = commit_files(env, state, preferences, mutation->working.file_texts,
                                      mutation->writes, &store.own_writes());
      !committed) {
    return committed.failure();
  }
  return mutation;
}

// Refuses when the preferences mark real data. Under the lock it first finishes commits left half
// written, then moves the data files aside under a local stamp of now. Each default document for
// today's local date is checked and then written, with the starter marker last, so a failed
// document leaves no marker. The lock ends with the block, before the snapshot is loaded.
Result<MutationResult> reset_starter(DataStore& store, std::int64_t now) {
  {
    Result<StoreGuard> guard = lock_store(store);
    if (!guard) return guard.failure();
    if ((*guard)->preferences.real_data) {
      return fail("Tolvik only clears its private folder. Edit a connected folder's tasks instead");
    }
    const StoreEnv& env = store.env();
    const Path& folder = store.private_folder();
    // As before any commit: a set this program left half written is put back first.
    if (Result<bool> finished = finish_unfinished_commits(env.fs, (*guard)->intents, folder);
        !finished) {
      return finished.failure();
    }
    if (Status moved = move_data_files_aside(env, folder, format_folder_stamp(env.zone, now));
        !moved) {
      return moved.failure();
    }
    const auto documents = build_default_documents(local_day_of(env.zone, now));
    if (!documents) return documents.failure();
    for (const auto& [name, text] : *documents) {
      if (Status shaped = check_document_shape(name, text, env.zone); !shaped) {
        return shaped.failure();
      }
      if (Status written = write_file_atomically(env.fs, folder / name, text); !written) {
        return written.failure();
      }
    }
    if (Status marked = write_file_atomically(env.fs, folder / std::string(kStarterMarker),
                                              std::string(kStarterMarkerText));
        !marked) {
      return marked.failure();
    }
  }
  // Loaded after the guard above is gone; a reset reports no credited minutes.
  Result<Snapshot> snapshot = load_snapshot(store);
  if (!snapshot) return snapshot.failure();
  return MutationResult{std::move(*snapshot), std::nullopt, std::string(kResetMessage)};
}

}  // namespace

// Only the exact id "main" maps to none, which apply_start_timer treats as the main task list;
// every other value, none included, passes through unchanged.
std::optional<std::string> normalize_space_id(std::optional<std::string> space) {
  if (space && *space == "main") return std::nullopt;
  return space;
}

// For example, 0 dates and no existing file give false, so an empty space log creates no file,
// while a log that once had a file is still rewritten.
bool has_daily_log_file(const FileTexts& texts, std::string_view log_id, std::size_t dates) {
  return dates > 0 || texts.count(daily_log_file_name(log_id)) > 0;
}

// Fails if any issue's file lacks the runtime prefix, so a folder with data errors is never
// written. The copies are taken before the folder moves into working; finish_write_set and the
// focus hook compare against them.
Result<Mutation> begin_mutation(LoadedFolder folder) {
  for (const DataIssue& issue : folder.issues) {
    if (!issue.file.starts_with(kRuntimePrefix)) return fail(std::string(kFixDataErrors));
  }
  Mutation mutation;
  mutation.settings_before = folder.settings;
  mutation.focus_before = folder.focus;
  mutation.sleep_before = folder.sleep;
  mutation.spaces_before = folder.spaces;
  mutation.log_before = folder.daily_log;
  mutation.space_logs_before = folder.space_logs;
  mutation.working = std::move(folder);
  return mutation;
}

// A running timer whose end is at or before now (end 1000, now 1000) is finished first. Its credit
// is kept in settle_credit for apply_stop_timer to add.
Status apply_kind(Mutation& mutation, Operation& operation, std::int64_t now_ms,
                  const LocalZone& zone) {
  FocusData& focus = mutation.working.focus;
  if (focus.state && now_ms >= focus.state->end) {
    const Result<std::uint32_t> settled =
        finish_focus_timer(focus, now_ms, mutation.working.settings.focus.block_minutes, zone);
    if (!settled) return settled.failure();
    mutation.settle_credit = *settled;
  }
  return apply_request(mutation, operation, now_ms, zone);
}

Status validate_working_copy(Mutation& mutation, const LocalZone& zone) {
  LoadedFolder& working = mutation.working;
  TOLVIK_CHECK(validate_settings(working.settings));
  // The scan checked the focus file as read; the rules would answer the same again, and the
  // ledger of years of sessions is the costliest document to check.
  if (!same_json_value(working.focus, mutation.focus_before)) {
    TOLVIK_CHECK(validate_focus_data(working.focus, zone));
  }
  TOLVIK_CHECK(validate_sleep_data(working.sleep));
  return validate_spaces_file(working.spaces);
}

// Threshold tasks go into the working log first, so the log comparison below sees them. Each
// document is written only when it differs from its copy.
void finish_write_set(Mutation& mutation) {
  LoadedFolder& working = mutation.working;
  add_threshold_tasks(working.daily_log,
                      collect_threshold_tasks(working.focus.sessions, working.settings));
  WriteSet& writes = mutation.writes;
  if (!same_json_value(working.settings, mutation.settings_before)) {
    writes[std::string(kSettingsFile)] = document_text(working.settings);
  }
  if (!same_json_value(working.focus, mutation.focus_before)) {
    writes[std::string(kFocusFile)] = document_text(working.focus);
  }
  if (!same_json_value(working.sleep, mutation.sleep_before)) {
    writes[std::string(kSleepFile)] = document_text(working.sleep);
  }
  const std::string main_log = daily_log_file_name(working.settings.habits.log_id);
  // Also rewritten when an earlier step already put text under that name; the working log's text
  // replaces it.
  if (working.daily_log != mutation.log_before || writes.count(main_log) > 0) {
    writes[main_log] = document_text(working.daily_log);
  }
  if (!same_json_value(working.spaces, mutation.spaces_before)) {
    writes[std::string(kSpacesFile)] = document_text(working.spaces);
  }
  // Only spaces still listed are considered. A space log is skipped when it is missing or
  // unchanged, or when it is empty and has no file.
  for (const Space& space : working.spaces.spaces) {
    const auto log = working.space_logs.find(space.id);
    if (log == working.space_logs.end()) continue;
    const auto before = mutation.space_logs_before.find(space.id);
    if (before != mutation.space_logs_before.end() && before->second == log->second) continue;
    if (!has_daily_log_file(working.file_texts, space.habits.log_id, log->second.size())) continue;
    writes[daily_log_file_name(space.habits.log_id)] = document_text(log->second);
  }
}

// Returns a snapshot of the committed working copy, with the credited minutes and message the kind
// set.
Result<MutationResult> apply_operation(DataStore& store, Operation operation, std::int64_t now_ms) {
  if (std::holds_alternative<ResetStarter>(operation)) return reset_starter(store, now_ms);
  Preferences preferences;
  Result<Mutation> mutation = mutate_locked(store, operation, now_ms, preferences);
  if (!mutation) return mutation.failure();
  // After the lock is released: a hook that reaches back into the store must not deadlock.
  notify_focus_hook(store, preferences, mutation->focus_before, mutation->working.focus);
  return MutationResult{snapshot_of(std::move(mutation->working)), mutation->credited_minutes,
                        std::move(mutation->message)};
}

// Takes now from the store's clock.
Result<MutationResult> apply_operation_now(DataStore& store, Operation operation) {
  return apply_operation(store, std::move(operation), store.env().now_ms());
}

}  // namespace tolvik
