// DataStore: the one owner of the program's files, with its lock, the current preferences, the
// runtime issues of background work and the focus hook; opening it and seeding the private folder.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "records/focus_data.hpp"
#include "records/preferences.hpp"
#include "records/result.hpp"
#include "store/backup.hpp"
#include "store/intent.hpp"
#include "store/own_writes.hpp"
#include "store/store_env.hpp"

namespace tolvik {

inline constexpr std::string_view kPoisoned = "DataStore mutex poisoned";
inline constexpr std::string_view kStarterMarker = ".tolvik-starter";
inline constexpr std::string_view kStarterMarkerText = "blank start\n";
inline constexpr std::string_view kDefaultGlobalShortcut = "CommandOrControl+Shift+F";

// "runtime:{context}" to the message of that context's last failure.
using RuntimeIssues = std::map<std::string, std::string>;

// Told the preferences and the focus data before and after a change.
using FocusHook =
    std::function<void(const Preferences&, const FocusData& before, const FocusData& after)>;

// What the lock guards.
struct StoreState {
  Preferences preferences;
  BackedUpFolders backed_up_folders;
  RuntimeIssues runtime_issues;
  // Where commits of several files record their intents (fixed for the store's life), and those
  // this program has not settled.
  CommitIntents intents;
};

class DataStore;

// Holds the store's lock while it lives. An exception escaping while it is held poisons the
// store for good: the state may be half changed.
class StoreGuard {
 public:
  StoreGuard(StoreGuard&&) = default;
  ~StoreGuard();
  StoreState& operator*() const { return *state_; }
  StoreState* operator->() const { return state_; }

 private:
  friend Result<StoreGuard> lock_store(DataStore& store);
  StoreGuard(DataStore& store, std::unique_lock<std::mutex> lock);

  std::unique_lock<std::mutex> lock_;
  StoreState* state_;
  std::atomic<bool>* poisoned_;
  int exceptions_;
};

class DataStore {
 public:
  DataStore(StoreEnv env, Path private_folder, std::optional<Path> preferences_file,
            Preferences preferences);

  const StoreEnv& env() const { return env_; }
  const Path& private_folder() const { return private_folder_; }
  const std::optional<Path>& preferences_file() const { return preferences_file_; }
  // Taken without the store's lock.
  OwnWrites& own_writes() { return own_writes_; }

 private:
  friend class StoreGuard;
  friend Result<StoreGuard> lock_store(DataStore& store);
  friend void set_focus_hook(DataStore& store, FocusHook hook);
  friend void notify_focus_hook(const DataStore& store, const Preferences& preferences,
                                const FocusData& before, const FocusData& after);

  StoreEnv env_;
  const Path private_folder_;
  const std::optional<Path> preferences_file_;
  std::mutex lock_;
  std::atomic<bool> poisoned_{false};
  StoreState state_;
  // Set once, outside the store's lock.
  mutable std::mutex hook_lock_;
  FocusHook focus_hook_;
  OwnWrites own_writes_;
};

// Opens the store on the private folder: reads or writes the preferences file (when given),
// checks the data folder and seeds the private folder.
Result<std::shared_ptr<DataStore>> open_store(const Path& private_folder,
                                              const std::optional<Path>& preferences_file,
                                              StoreEnv env);

Result<StoreGuard> lock_store(DataStore& store);

Result<Preferences> get_preferences(DataStore& store);
Preferences clone_preferences(const Preferences& preferences);
Result<Path> get_data_folder(DataStore& store);

// Whether new preferences may be taken over: their rules, real-data consent for any folder
// but the private one, and an existing folder. Answers the folder's own path (resolve_folder),
// the one to keep. Takes no lock.
Result<Path> check_data_folder(const DataStore& store, const Preferences& preferences);

// Records a background context's failure, or clears it on success.
void record_runtime_issue(DataStore& store, std::string_view context, const Status& outcome);

void set_focus_hook(DataStore& store, FocusHook hook);
// Runs the hook on the calling thread when the focus data changed. Never called with the
// store's lock held: a hook may reach back into the store.
void notify_focus_hook(const DataStore& store, const Preferences& preferences,
                       const FocusData& before, const FocusData& after);

Status seed_private_folder(DataStore& store);

// Writes "preferences.json" pretty, creating its folder when missing.
Status write_preferences_file(FileSystem& fs, const Path& file, const Preferences& preferences);

// Moves the data files of a folder into a new "sample-data-{stamp}" folder inside it.
Status move_data_files_aside(const StoreEnv& env, const Path& folder, const std::string& stamp);

}  // namespace tolvik
