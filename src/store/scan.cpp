/*
 * Reads the data folder into a LoadedFolder and turns it into a Snapshot, repairing the focus data
 * on the way when it can. scan_data_folder lists the folder and folds each placeholder into its
 * file. It sorts names into managed files and conflict copies, then reads and parses each managed
 * file, recording a problem with one file as an issue. build_snapshot first settles half-written
 * commits through scan_for_change, and repairs and writes only when no file issue exists.
 * commit_files writes through the intent records, reports what settling did as a runtime issue and
 * prunes only the backup folders its own commit made.
 */
#include "store/scan.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "focus/ledger.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/intent.hpp"
#include "store/paths.hpp"
#include "store/prune_backups.hpp"

namespace tolvik {
namespace {

// Issues keyed with this prefix come from the running store, not from a file on disk, and
// blocks_writing ignores them. A report of settled commits therefore never stops a repair.
constexpr std::string_view kRuntimePrefix = "runtime:";
constexpr std::string_view kSameShownName =
    "Another file's name reads the same; rename one of them";

// A file name shorter than the prefix compares unequal, so it is not a runtime issue.
bool is_runtime_issue(const DataIssue& issue) {
  return issue.file.compare(0, kRuntimePrefix.size(), kRuntimePrefix) == 0;
}

// True when at least one issue names a real file problem; only then does build_snapshot skip its
// repairs.
bool blocks_writing(const std::vector<DataIssue>& issues) {
  return std::any_of(issues.begin(), issues.end(),
                     [](const DataIssue& issue) { return !is_runtime_issue(issue); });
}

// Moves the parsed document out of the map. When the name was not read or failed to parse, target
// keeps the default it already had.
template <class T>
void take_document(std::map<std::string, ManagedDocument>& documents, const std::string& name,
                   T& target) {
  const auto found = documents.find(name);
  if (found != documents.end()) target = std::move(std::get<T>(found->second));
}

// Looks up the log by its file name; a log that was not read, or failed to parse, gives nothing.
std::optional<DailyLog> take_log(std::map<std::string, ManagedDocument>& documents,
                                 const std::string& log_id, const std::vector<std::string>& tasks) {
  const auto found = documents.find(daily_log_file_name(log_id));
  if (found == documents.end()) return std::nullopt;
  // A copy: two owners may share one log id.
  return log_entries(std::get<DailyLogFile>(found->second), tasks);
}

// Records one conflict copy under its shown name. It then reads the copy and checks its shape
// against the canonical document it shadows. A read failure, a file gone since the listing, or a
// bad shape each become an issue, but the copy stays listed.
void scan_conflict_copy(const StoreEnv& env, const Path& folder, const std::string& name,
                        const std::string& raw_name, const std::string& canonical,
                        LoadedFolder& loaded) {
  const auto listed = std::find_if(loaded.conflicts.begin(), loaded.conflicts.end(),
                                   [&](const ConflictCopy& copy) { return copy.file == name; });
  if (listed != loaded.conflicts.end()) {
    // The copy and its placeholder are one; two names that only read the same are not.
    if (loaded.raw_names.at(name) != raw_name)
      loaded.issues.push_back({name, std::string(kSameShownName)});
    return;
  }
  loaded.conflicts.push_back({name, canonical});
  loaded.raw_names[name] = raw_name;
  const Result<MaybeBytes> text = read_listed_data_file(env.fs, folder, raw_name);
  if (!text) {
    loaded.issues.push_back({name, text.error()});
  } else if (!*text) {
    loaded.issues.push_back({name, "Conflict disappeared"});
  } else if (Status shaped = check_document_shape(canonical, **text, env.zone); !shaped) {
    loaded.issues.push_back({name, shaped.error()});
  }
}

}  // namespace

Result<LoadedFolder> scan_data_folder(const StoreEnv& env, const Preferences& preferences,
                                      const RuntimeIssues& runtime_issues) {
  const Path folder(preferences.data_folder);
  // Only this check, or a failed listing, fails the whole scan.
  if (Status safe = check_safe_path(env.fs, folder); !safe) return safe.failure();
  LoadedFolder loaded;
  loaded.preferences = clone_preferences(preferences);

  // Managed name to its name on disk.
  std::map<std::string, std::string> to_read;
  // The three core files are always tried under their own names, even when the listing lacks them;
  // one that reads as absent is skipped below.
  for (std::string_view name : {kFocusFile, kSleepFile, kSettingsFile}) {
    to_read.emplace(name, name);
  }
  const Result<std::vector<DirEntry>> entries = env.fs.list_folder(folder);
  if (!entries) return entries.failure();
  std::set<std::string> seen;
  for (const DirEntry& entry : *entries) {
    // The shown name may differ from the bytes on disk, which are kept for every read.
    std::string name = lossy_utf8(entry.raw_name);
    std::string raw_name = entry.raw_name;
    if (std::optional<std::string> inner = placeholder_inner_name(name)) {
      name = std::move(*inner);
      // Drops the raw name's first character and the ".icloud" suffix. For example,
      // ".notes.json.icloud" (18 characters) gives substr(1, 18 - 7 - 1 = 10), which is
      // "notes.json".
      raw_name = raw_name.substr(1, raw_name.size() - std::string_view(".icloud").size() - 1);
    }
    // A file and its placeholder are one.
    if (!seen.insert(raw_name).second) continue;
    if (std::optional<std::string> canonical = conflict_canonical_name(name)) {
      scan_conflict_copy(env, folder, name, raw_name, *canonical, loaded);
    } else if (is_managed_file_name(name)) {
      // emplace keeps the first raw name. A core file already maps to its own name, so a second
      // spelling that shows the same is reported, not read.
      const auto [known, added] = to_read.emplace(name, raw_name);
      if (!added && known->second != raw_name)
        loaded.issues.push_back({name, std::string(kSameShownName)});
    }
  }

  // Settings is read first and the rest in the map's sorted order, which fixes the order of their
  // issues.
  std::vector<std::string> order = {std::string(kSettingsFile)};
  for (const auto& [name, raw_name] : to_read) {
    if (name != kSettingsFile) order.push_back(name);
  }
  std::map<std::string, ManagedDocument> documents;
  for (const std::string& name : order) {
    Result<MaybeBytes> text = read_listed_data_file(env.fs, folder, to_read.at(name));
    if (!text) {
      loaded.issues.push_back({name, text.error()});
      continue;
    }
    // An absent file is no issue; its document keeps its default.
    if (!*text) continue;
    Result<ManagedDocument> document = parse_managed_document(name, **text, env.zone);
    if (!document) {
      loaded.issues.push_back({name, document.error()});
      continue;
    }
    documents.emplace(name, std::move(*document));
    // Only texts that parsed are kept; commit_files compares new texts against these.
    loaded.file_texts.emplace(name, std::move(**text));
  }

  take_document(documents, std::string(kSettingsFile), loaded.settings);
  take_document(documents, std::string(kFocusFile), loaded.focus);
  take_document(documents, std::string(kSleepFile), loaded.sleep);
  // The main log is found through the settings just taken, so settings must be taken first. With
  // unreadable settings, the default settings' log id is used.
  const HabitSettings& habits = loaded.settings.habits;
  if (auto log = take_log(documents, habits.log_id, habits.tasks))
    loaded.daily_log = std::move(*log);
  // Each space's log is looked up by that space's log id, and a space without a log file gets an
  // empty one. Documents nobody claims are dropped with the map.
  take_document(documents, std::string(kSpacesFile), loaded.spaces);
  for (const Space& space : loaded.spaces.spaces) {
    std::optional<DailyLog> log = take_log(documents, space.habits.log_id, space.habits.tasks);
    loaded.space_logs[space.id] = log ? std::move(*log) : DailyLog{};
  }
  // Runtime issues come after every file issue.
  for (const auto& [key, message] : runtime_issues) loaded.issues.push_back({key, message});
  return loaded;
}

// The log is taken by value so that its map form can be moved out. In the list form, dates {d1,
// d2} with tasks {a, b} give d1: [a, b] and d2: [a, b].
DailyLog log_entries(DailyLogFile log, const std::vector<std::string>& tasks) {
  if (auto* entries = std::get_if<DailyLogFile::Entries>(&log.form)) return std::move(*entries);
  DailyLog entries;
  for (const std::string& day : std::get<DailyLogFile::Dates>(log.form)) entries[day] = tasks;
  return entries;
}

// Entries keep their order and no entry is added twice. For example, [a] plus additions [a, b, b]
// gives [a, b], because each find sees what was just pushed.
void add_threshold_tasks(DailyLog& log, ThresholdTasks additions) {
  for (auto& [day, tasks] : additions) {
    std::vector<std::string>& entries = log[day];
    for (std::string& task : tasks) {
      if (std::find(entries.begin(), entries.end(), task) == entries.end()) {
        entries.push_back(std::move(task));
      }
    }
  }
}

namespace {

// Tells the user what settling interrupted commits did since the open, as the open does.
void report_settled(StoreState& state) {
  // The notes are joined with newlines into one runtime issue under the commit context key,
  // replacing an earlier report. They are then cleared so that each note is reported once.
  std::vector<std::string>& notes = state.intents.notes;
  if (notes.empty()) return;
  std::string report;
  for (const std::string& note : notes) report += (report.empty() ? "" : "\n") + note;
  state.runtime_issues["runtime:" + std::string(kCommitContext)] = std::move(report);
  notes.clear();
}

}  // namespace

Result<LoadedFolder> scan_for_change(const StoreEnv& env, StoreState& state,
                                     const Preferences& preferences) {
  (void)finish_unfinished_commits(env.fs, state.intents, Path(preferences.data_folder));
  report_settled(state);
  return scan_data_folder(env, preferences, state.runtime_issues);
}

Status commit_files(const StoreEnv& env, StoreState& state, const Preferences& preferences,
                    const FileTexts& read_texts, const WriteSet& writes, OwnWrites* own_writes) {
  const CommitTarget target{Path(preferences.data_folder), preferences.real_data,
                            state.backed_up_folders, &state.intents, own_writes};
  const auto check = [&env](const std::string& name, const std::string& text) {
    return check_document_shape(name, text, env.zone);
  };
  // When every text equals what was read, nothing is committed or pruned, and an earlier recovery
  // report stays.
  if (changed_entries(read_texts, writes).empty()) return {};
  // The folders that appear during the commit are its own backups, which stay.
  const std::set<std::string> before = list_backup_folders(env, target.folder);
  if (Status committed = commit_texts(env, target, read_texts, writes, check); !committed) {
    // Notes made during the failed attempt are still reported.
    report_settled(state);
    return committed;
  }
  // What a recovery reported stays until a commit has written again.
  state.runtime_issues.erase("runtime:" + std::string(kCommitContext));
  // Runs after the erase, so a report from this commit's own settling survives it.
  report_settled(state);
  std::set<std::string> made;
  for (const std::string& name : list_backup_folders(env, target.folder)) {
    if (before.count(name) == 0) made.insert(name);
  }
  // Only the backups just made are pruned; older ones are left as they are.
  if (!made.empty()) prune_backups(env, target.folder, made);
  return {};
}

// file_texts and raw_names are not carried into the snapshot.
Snapshot snapshot_of(LoadedFolder folder) {
  Snapshot snapshot;
  snapshot.settings = std::move(folder.settings);
  snapshot.daily_log = std::move(folder.daily_log);
  snapshot.focus = std::move(folder.focus);
  snapshot.sleep = std::move(folder.sleep);
  snapshot.spaces = std::move(folder.spaces);
  snapshot.space_logs = std::move(folder.space_logs);
  snapshot.preferences = std::move(folder.preferences);
  snapshot.issues = std::move(folder.issues);
  snapshot.conflicts = std::move(folder.conflicts);
  return snapshot;
}

Result<Snapshot> build_snapshot(DataStore& store, StoreState& state, const Preferences& preferences,
                                std::optional<FocusChange>& change) {
  const StoreEnv& env = store.env();
  Result<LoadedFolder> scanned = scan_for_change(env, state, preferences);
  if (!scanned) return scanned.failure();
  LoadedFolder& folder = *scanned;
  // Read once, so the ledger check and the timer finish use the same instant.
  const std::int64_t now = env.now_ms();
  // With a file problem, nothing is repaired or written, change stays empty, and the snapshot
  // shows the scan as it was.
  if (blocks_writing(folder.issues)) return snapshot_of(std::move(folder));

  const FocusData before = folder.focus;
  const std::uint32_t block = folder.settings.focus.block_minutes;
  // The order matters. The ledger is checked, an expired timer is finished, and the focus file is
  // queued if it changed. Threshold tasks are then drawn from the possibly settled sessions into
  // the main log. All the writes go in one commit against the texts read.
  const auto repair = [&]() -> Status {
    if (folder.focus.sessions) {
      if (Status ledger = validate_focus_ledger(folder.focus, block); !ledger) return ledger;
    }
    // A timer whose end equals now counts as expired.
    if (folder.focus.state && folder.focus.state->end <= now) {
      Result<std::uint32_t> settled = finish_focus_timer(folder.focus, now, block, env.zone);
      if (!settled) return settled.failure();
    }
    WriteSet writes;
    if (!same_json_value(folder.focus, before)) {
      writes[std::string(kFocusFile)] = document_text(folder.focus);
    }
    const DailyLog log_before = folder.daily_log;
    add_threshold_tasks(folder.daily_log,
                        collect_threshold_tasks(folder.focus.sessions, folder.settings));
    if (folder.daily_log != log_before) {
      writes[daily_log_file_name(folder.settings.habits.log_id)] = document_text(folder.daily_log);
    }
    return commit_files(env, state, preferences, folder.file_texts, writes);
  };
  // On failure, the error becomes a "recovery" issue and no change is reported to the hook.
  if (Status repaired = repair(); !repaired) {
    folder.issues.push_back({"recovery", repaired.error()});
  } else if (!same_json_value(before, folder.focus)) {
    // Set only when the repair succeeded and the focus data actually differs from what was read.
    change = FocusChange{preferences, before, folder.focus};
  }
  return snapshot_of(std::move(folder));
}

void notify_focus_change(const DataStore& store, const std::optional<FocusChange>& change) {
  if (change) notify_focus_hook(store, change->preferences, change->before, change->after);
}

Result<Snapshot> load_snapshot(DataStore& store) {
  std::optional<FocusChange> change;
  // The guard lives only inside the lambda, so the lock is released before the hook is notified.
  Result<Snapshot> snapshot = [&]() -> Result<Snapshot> {
    Result<StoreGuard> guard = lock_store(store);
    if (!guard) return guard.failure();
    const Preferences preferences = (*guard)->preferences;
    return build_snapshot(store, **guard, preferences, change);
  }();
  notify_focus_change(store, change);
  return snapshot;
}

// No settling, repair or commit; runtime issues are still attached.
Result<Snapshot> load_folder(DataStore& store) {
  Result<StoreGuard> guard = lock_store(store);
  if (!guard) return guard.failure();
  Result<LoadedFolder> scanned =
      scan_data_folder(store.env(), (*guard)->preferences, (*guard)->runtime_issues);
  if (!scanned) return scanned.failure();
  return snapshot_of(std::move(*scanned));
}

}  // namespace tolvik
