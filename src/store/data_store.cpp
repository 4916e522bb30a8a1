/*
 * Opens and owns the program's files. open_store resolves the private folder and the preferences
 * file, reads the preferences or writes defaults, settles the data folder and builds the
 * DataStore. It then recovers unfinished commit intents, removes leftover temporary files and
 * seeds the private folder, in that order. Access to StoreState goes through lock_store and
 * StoreGuard, and an exception that escapes while a guard holds the lock poisons the store, so
 * every later lock_store fails. The focus hook has its own lock and is called outside the store's
 * lock.
 */
#include "store/data_store.hpp"

#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/intent.hpp"
#include "store/local_clock.hpp"
#include "store/paths.hpp"
#include "store/prune_backups.hpp"

namespace tolvik {
namespace {

// The defaults point at the private folder without real-data consent, and they carry
// features_version 2 so that upgrade_features leaves them as they are.
Preferences default_preferences(const Path& private_folder, bool setup_done) {
  Preferences preferences;
  preferences.data_folder = lossy_utf8(private_folder.native());
  preferences.real_data = false;
  preferences.launch_at_login = false;
  preferences.hide_dock = false;
  preferences.global_shortcut = std::string(kDefaultGlobalShortcut);
  preferences.theme_mode = ThemeMode::night;
  preferences.tray_display = TrayDisplay::automatic;
  preferences.features = default_features();
  preferences.features_version = 2;
  preferences.setup_done = setup_done;
  return preferences;
}

// Preferences written before version 2 get the features that were added then switched on.
void upgrade_features(Preferences& preferences) {
  // Preferences already at version 2 or later are left untouched, so the upgrade runs at most once
  // on any set of preferences.
  if (preferences.features_version >= 2) return;
  Features& features = preferences.features;
  features.radar.enabled = true;
  features.radar.due_alerts = true;
  features.check_ins.enabled = true;
  features.focus_shortcuts.enabled = true;
  features.extra_countdowns.enabled = true;
  features.streak_saver.enabled = true;
  features.away_detection.enabled = true;
  features.room_before_event.enabled = true;
  features.insights.enabled = true;
  features.export_history.enabled = true;
  features.command_palette.enabled = true;
  preferences.features_version = 2;
}

// The path is checked for safety first, and only then is its kind read; anything that is not a
// directory fails with the caller's message.
Status require_directory(FileSystem& fs, const Path& folder, std::string_view message) {
  if (Status safe = check_safe_path(fs, folder); !safe) return safe;
  const Result<EntryKind> kind = fs.entry_kind(folder);
  if (!kind) return kind.failure();
  if (*kind != EntryKind::directory) return fail(std::string(message));
  return {};
}

// A new folder for moved-aside files. A folder of the same stamp is never reused: what an
// earlier move kept there must not be replaced.
Result<Path> new_sample_folder(FileSystem& fs, const Path& folder, const std::string& stamp) {
  // The first attempt has no suffix and later attempts add one: with stamp S, the names are
  // sample-data-S, then sample-data-S-2 and so on. A false result from create_folder means the
  // folder was not created, so the loop moves on to the next suffix.
  for (int suffix = 1;; ++suffix) {
    const std::string name =
        "sample-data-" + stamp + (suffix == 1 ? "" : "-" + std::to_string(suffix));
    const Path candidate = folder / name;
    if (Status safe = check_safe_path(fs, candidate); !safe) return safe.failure();
    const Result<bool> created = fs.create_folder(candidate);
    if (!created) return created.failure();
    if (*created) return candidate;
  }
}

// What killed writers left: temporary files wherever the store writes, backups included,
// except the staged files that an unfinished commit may still need.
void remove_leftover_temporary_files(const StoreEnv& env, const std::vector<Path>& data_folders,
                                     const std::optional<Path>& app_folder, const Path& intents) {
  const Result<std::set<std::string>> named = temporary_files_of_intents(env.fs, intents);
  // The intents name the staged files that must survive. If they cannot be read, nothing is
  // removed.
  if (!named) return;  // which ones are needed is unknown
  std::vector<Path> folders;
  for (const Path& folder : data_folders) {
    folders.push_back(folder);
    // Each backup folder under kBackupRoot is searched as well, because temporary files can be
    // left there too.
    for (const std::string& backup : list_backup_folders(env, folder)) {
      folders.push_back(folder / std::string(kBackupRoot) / backup);
    }
  }
  if (app_folder) folders.push_back(*app_folder);
  for (const Path& folder : folders) {
    remove_stale_temporary_files(env.fs, folder, env.now_ms(), *named);
  }
}

}  // namespace

Status write_preferences_file(FileSystem& fs, const Path& file, const Preferences& preferences) {
  // A bare file name has an empty parent, so no folder is checked or created for it.
  const Path parent = file.parent_path();
  if (!parent.empty()) {
    if (Status safe = check_safe_path(fs, parent); !safe) return safe;
    if (Status created = fs.create_folders(parent); !created) return created;
  }
  return write_file_atomically(fs, file, json::to_pretty(preferences));
}

// The guard records the count of uncaught exceptions when it is created. Its destructor sees a
// higher count only while an exception is unwinding through it.
StoreGuard::StoreGuard(DataStore& store, std::unique_lock<std::mutex> lock)
    : lock_(std::move(lock)),
      state_(&store.state_),
      poisoned_(&store.poisoned_),
      exceptions_(std::uncaught_exceptions()) {}

StoreGuard::~StoreGuard() {
  // A moved-from guard no longer owns the lock, so only the guard that actually holds the lock can
  // poison the store.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) poisoned_->store(true);
}

// state_ reads private_folder_ to set the intents folder. This works because private_folder_ is
// declared, and so initialised, before state_.
DataStore::DataStore(StoreEnv env, Path private_folder, std::optional<Path> preferences_file,
                     Preferences preferences)
    : env_(std::move(env)),
      private_folder_(std::move(private_folder)),
      preferences_file_(std::move(preferences_file)),
      state_{std::move(preferences), {}, {}, {intents_folder_of(private_folder_)}} {}

Result<StoreGuard> lock_store(DataStore& store) {
  // The lock is taken before the poisoned flag is read, so no guard is handed out once the flag is
  // set.
  std::unique_lock<std::mutex> lock(store.lock_);
  if (store.poisoned_.load()) return fail(std::string(kPoisoned));
  return StoreGuard(store, std::move(lock));
}

Preferences clone_preferences(const Preferences& preferences) {
  return preferences;
}

Result<Preferences> get_preferences(DataStore& store) {
  Result<StoreGuard> guard = lock_store(store);
  if (!guard) return guard.failure();
  return clone_preferences((*guard)->preferences);
}

Result<Path> get_data_folder(DataStore& store) {
  Result<StoreGuard> guard = lock_store(store);
  if (!guard) return guard.failure();
  return Path((*guard)->preferences.data_folder);
}

Result<Path> check_data_folder(const DataStore& store, const Preferences& preferences) {
  // Validation runs on a copy, because validate_preferences takes its argument by non-const
  // reference.
  Preferences copy = preferences;
  if (Status valid = validate_preferences(copy); !valid) return valid.failure();
  FileSystem& fs = store.env().fs;
  Result<Path> folder = resolve_folder(fs, Path(preferences.data_folder));
  // The consent rule is checked before the resolve result. A folder that fails to resolve without
  // consent therefore reports the missing consent, because it cannot be the private folder.
  if (!preferences.real_data && !(folder && same_folder(*folder, store.private_folder()))) {
    return fail("Non-sandbox folders require explicit real-data consent");
  }
  if (!folder) return folder;
  if (Status exists = require_directory(
          fs, *folder, "Select an existing data folder; Tolvik will not create it");
      !exists) {
    return exists.failure();
  }
  return folder;
}

void record_runtime_issue(DataStore& store, std::string_view context, const Status& outcome) {
  Result<StoreGuard> guard = lock_store(store);
  if (!guard) return;
  // The key takes the form "runtime:{context}". A success erases that context's entry, and a
  // failure replaces its earlier message.
  const std::string key = "runtime:" + std::string(context);
  if (outcome) {
    (*guard)->runtime_issues.erase(key);
  } else {
    (*guard)->runtime_issues[key] = outcome.error();
  }
}

void set_focus_hook(DataStore& store, FocusHook hook) {
  std::lock_guard<std::mutex> lock(store.hook_lock_);
  // Only the first hook is kept; any later call is ignored.
  if (!store.focus_hook_) store.focus_hook_ = std::move(hook);
}

void notify_focus_hook(const DataStore& store, const Preferences& preferences,
                       const FocusData& before, const FocusData& after) {
  // The hook is copied under hook_lock_ and run after the lock is released, so a hook that calls
  // set_focus_hook does not deadlock. The hook is skipped when the before and after data are equal
  // as JSON values.
  FocusHook hook;
  {
    std::lock_guard<std::mutex> lock(store.hook_lock_);
    hook = store.focus_hook_;
  }
  if (hook && !same_json_value(before, after)) hook(preferences, before, after);
}

Status move_data_files_aside(const StoreEnv& env, const Path& folder, const std::string& stamp) {
  const Result<std::vector<DirEntry>> entries = env.fs.list_folder(folder);
  if (!entries) return entries.failure();
  std::vector<std::string> kept;
  for (const DirEntry& entry : *entries) {
    // Directories and symbolic links stay where they are; only managed files and conflict copies
    // are moved.
    if (entry.kind == EntryKind::directory || entry.kind == EntryKind::symlink) continue;
    const std::string name = lossy_utf8(entry.raw_name);
    if (is_managed_file_name(name) || conflict_canonical_name(name)) kept.push_back(entry.raw_name);
  }
  // When there is nothing to move, no sample folder is created.
  if (kept.empty()) return {};
  const Result<Path> aside = new_sample_folder(env.fs, folder, stamp);
  if (!aside) return aside.failure();
  for (const std::string& name : kept) {
    // The raw name: a name that is not UTF-8 moves as well.
    if (RenameOutcome moved = env.fs.rename(folder / name, *aside / name); !moved.status) {
      return moved.status;
    }
  }
  return {};
}

Status seed_private_folder(DataStore& store) {
  Result<StoreGuard> guard = lock_store(store);
  if (!guard) return guard.failure();
  // A store with real-data consent is never seeded, so a user's folder is never cleared or filled.
  if ((*guard)->preferences.real_data) return {};
  const StoreEnv& env = store.env();
  const Path& folder = store.private_folder();
  const Path marker = folder / std::string(kStarterMarker);
  const Result<MaybeBytes> marker_text = read_file_capped(env.fs, marker);
  if (!marker_text) return marker_text.failure();
  const std::int64_t now = env.now_ms();
  // A missing marker means the folder has never been seeded, so existing data files are first
  // moved into a sample folder.
  if (!*marker_text) {
    if (Status moved = move_data_files_aside(env, folder, format_folder_stamp(env.zone, now));
        !moved) {
      return moved;
    }
  }
  const auto documents = build_default_documents(local_day_of(env.zone, now));
  if (!documents) return documents.failure();
  // Each default document is written only when neither the file nor its placeholder exists, so a
  // present file is never overwritten.
  for (const auto& [name, text] : *documents) {
    const Result<MaybeBytes> existing = read_file_capped(env.fs, folder / name);
    if (!existing) return existing.failure();
    if (*existing) continue;
    const Result<MaybeBytes> placeholder =
        read_file_capped(env.fs, folder / placeholder_name(name));
    if (!placeholder) return placeholder.failure();
    if (*placeholder) continue;
    if (Status shaped = check_document_shape(name, text, env.zone); !shaped) return shaped;
    if (Status written = write_file_atomically(env.fs, folder / name, text); !written) {
      return written;
    }
  }
  // Written last: until it exists, every start clears and seeds the folder again.
  if (!*marker_text) {
    return write_file_atomically(env.fs, marker, std::string(kStarterMarkerText));
  }
  return {};
}

Result<std::shared_ptr<DataStore>> open_store(const Path& given_private_folder,
                                              const std::optional<Path>& given_preferences_file,
                                              StoreEnv env) {
  FileSystem& fs = env.fs;
  // Links on the way to the folders (a home under /var/home) are resolved once, here.
  const Result<Path> resolved = resolve_folder(fs, given_private_folder);
  if (!resolved) return resolved.failure();
  const Path& private_folder = *resolved;
  std::optional<Path> preferences_file;
  if (given_preferences_file) {
    const Result<Path> parent = resolve_folder(fs, given_preferences_file->parent_path());
    if (!parent) return parent.failure();
    preferences_file = *parent / given_preferences_file->filename();
  }
  if (Status safe = check_safe_path(fs, private_folder); !safe) return safe.failure();
  if (Status created = fs.create_folders(private_folder); !created) return created.failure();

  // Without a preferences file, setup counts as done. With one, a missing marker means a first
  // start, so setup_done becomes false and a default preferences file is written if none exists
  // yet.
  bool marker_present = true;
  if (preferences_file) {
    const Result<MaybeBytes> marker =
        read_file_capped(fs, private_folder / std::string(kStarterMarker));
    if (!marker) return marker.failure();
    marker_present = marker->has_value();
  }
  Preferences preferences = default_preferences(private_folder, marker_present);

  if (preferences_file) {
    const Result<MaybeBytes> text = read_file_capped(fs, *preferences_file);
    if (!text) return text.failure();
    if (*text) {
      Result<Preferences> parsed = parse_preferences_text(**text);
      if (!parsed) return parsed.failure();
      preferences = std::move(*parsed);
      // In memory only: the file keeps its content until the user saves preferences.
      upgrade_features(preferences);
    } else if (!marker_present) {
      if (Status written = write_preferences_file(fs, *preferences_file, preferences); !written) {
        return written.failure();
      }
    }
  }
  // The data folder can leave the private folder only when there is a preferences file and it
  // grants real-data consent; otherwise it is forced back to the private folder.
  if (!preferences_file || !preferences.real_data) {
    preferences.data_folder = lossy_utf8(private_folder.native());
    preferences.real_data = false;
  } else {
    const Result<Path> data_folder = resolve_folder(fs, Path(preferences.data_folder));
    if (!data_folder) return data_folder.failure();
    preferences.data_folder = lossy_utf8(data_folder->native());
  }
  if (Status folder =
          require_directory(fs, Path(preferences.data_folder), "Data folder does not exist");
      !folder) {
    return folder.failure();
  }
  const Path data_folder(preferences.data_folder);
  auto store = std::make_shared<DataStore>(std::move(env), private_folder, preferences_file,
                                           std::move(preferences));
  // What a killed or crashed run left behind, unless a running program still holds it.
  const Path intents = intents_folder_of(private_folder);
  // The guard lives only inside the lambda. It is released before record_runtime_issue runs,
  // because that call takes the same mutex, and std::mutex cannot be locked twice by one thread.
  const Result<std::string> recovered = [&]() -> Result<std::string> {
    Result<StoreGuard> guard = lock_store(*store);
    if (!guard) return guard.failure();
    return recover_intents(store->env(), (*guard)->intents);
  }();
  if (!recovered) return recovered.failure();
  if (!recovered->empty()) record_runtime_issue(*store, kCommitContext, fail(*recovered));
  // The private folder is cleaned as well when it differs from the data folder, since a sandbox
  // run also writes there.
  std::vector<Path> data_folders = {data_folder};
  if (!same_folder(data_folder, private_folder)) data_folders.push_back(private_folder);
  std::optional<Path> app_folder;
  if (preferences_file && preferences_file->has_parent_path()) {
    app_folder = preferences_file->parent_path();
  }
  // This runs after recover_intents, because the set of staged files to spare is read from the
  // intents that remain.
  remove_leftover_temporary_files(store->env(), data_folders, app_folder, intents);
  if (Status seeded = seed_private_folder(*store); !seeded) return seeded.failure();
  return store;
}

}  // namespace tolvik
