// The folder scan and the snapshot: every operation reads the data folder afresh into a
// LoadedFolder; the snapshot repairs what time alone changes and writes those repairs back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "focus/timer.hpp"
#include "records/daily_log.hpp"
#include "records/focus_data.hpp"
#include "records/interface.hpp"
#include "records/preferences.hpp"
#include "records/settings.hpp"
#include "records/sleep_data.hpp"
#include "records/spaces.hpp"
#include "store/commit.hpp"
#include "store/data_store.hpp"

namespace tolvik {

// A habit log in its map form: date to the entries done that day.
using DailyLog = DailyLogFile::Entries;

struct LoadedFolder {
  Settings settings = default_settings();
  DailyLog daily_log;
  FocusData focus;
  SleepData sleep;
  SpacesFile spaces = default_spaces_file();
  std::map<std::string, DailyLog> space_logs;
  Preferences preferences;
  std::vector<DataIssue> issues;
  std::vector<ConflictCopy> conflicts;
  // The exact text of every managed file that was read and passed its check.
  FileTexts file_texts;
  // A conflict copy's name as shown to the name on disk; they differ for a name that is not
  // UTF-8, which must still be reachable.
  std::map<std::string, std::string> raw_names;
};

// Lists and reads the data folder of the preferences. Fails only when the folder as a whole
// cannot be read; a problem of one file becomes an issue.
Result<LoadedFolder> scan_data_folder(const StoreEnv& env, const Preferences& preferences,
                                      const RuntimeIssues& runtime_issues);

// The scan of a change: a commit left half written in the folder is put back first, so that
// the change is made on the set whole and its commit is not refused for the retry's writes. A
// retry that fails is left for the commit to answer.
Result<LoadedFolder> scan_for_change(const StoreEnv& env, StoreState& state,
                                     const Preferences& preferences);

// A repair of the focus data, told to the focus hook once the store's lock is released.
struct FocusChange {
  Preferences preferences;
  FocusData before;
  FocusData after;
};

// The snapshot of a scan, with the repairs written back when the folder has no problem. The
// caller holds the store's lock and passes its state; a changed focus file is left in `change`.
Result<Snapshot> build_snapshot(DataStore& store, StoreState& state, const Preferences& preferences,
                                std::optional<FocusChange>& change);

// Tells the hook of a repair, if there was one; the store's lock must not be held.
void notify_focus_change(const DataStore& store, const std::optional<FocusChange>& change);

Result<Snapshot> load_snapshot(DataStore& store);

// The scan's documents as they are: nothing repaired, nothing written.
Result<Snapshot> load_folder(DataStore& store);

Snapshot snapshot_of(LoadedFolder folder);

// A log in its map form; the list form ticks every task of its owner on each listed date.
DailyLog log_entries(DailyLogFile log, const std::vector<std::string>& tasks);

// Appends each addition missing from its date's list, creating the date when needed.
void add_threshold_tasks(DailyLog& log, ThresholdTasks additions);

// Commits into the preferences' data folder, with the document check on every new text. A
// change request, whose caller tells the runtime thread itself, gives the store's own writes.
Status commit_files(const StoreEnv& env, StoreState& state, const Preferences& preferences,
                    const FileTexts& read_texts, const WriteSet& writes,
                    OwnWrites* own_writes = nullptr);

}  // namespace tolvik
