/*
 * Saves new preferences under the store's lock. It checks the wanted data folder first, and an
 * existing preferences file must still parse. The store's preferences are then swapped for the new
 * ones, the snapshot is built against them, and the file is written. If either step fails, the
 * previous preferences are put back. The focus hook is told of any repair only after the lock is
 * released, whether or not the save succeeded.
 */
#include "store/save_preferences.hpp"

#include <utility>

#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/paths.hpp"
#include "store/scan.hpp"

namespace tolvik {
namespace {

Result<Snapshot> save_locked(DataStore& store, const Preferences& wanted,
                             std::optional<FocusChange>& change) {
  Result<StoreGuard> guard = lock_store(store);
  if (!guard) return guard.failure();
  StoreState& state = **guard;
  FileSystem& fs = store.env().fs;
  const Result<Path> folder = check_data_folder(store, wanted);
  if (!folder) return folder.failure();
  Preferences preferences = clone_preferences(wanted);
  // What is stored is the checked folder path, not the text the caller passed.
  preferences.data_folder = lossy_utf8(folder->native());
  const std::optional<Path>& file = store.preferences_file();
  if (file) {
    // A damaged file blocks saving until it is repaired or removed.
    const Result<MaybeBytes> current = read_file_capped(fs, *file);
    if (!current) return current.failure();
    if (*current) {
      const Result<Preferences> parsed = parse_preferences_text(**current);
      if (!parsed) return parsed.failure();
    }
  }
  Preferences previous = std::exchange(state.preferences, clone_preferences(preferences));
  Result<Snapshot> snapshot = build_snapshot(store, state, preferences, change);
  Status saved = snapshot ? Status{} : Status(snapshot.failure());
  // No file is written when the snapshot failed, and nothing is written when no preferences file
  // is set.
  if (saved && file) saved = write_preferences_file(fs, *file, preferences);
  if (!saved) {
    state.preferences = std::move(previous);
    return saved.failure();
  }
  return snapshot;
}

}  // namespace

Result<Snapshot> save_preferences(DataStore& store, const Preferences& preferences) {
  std::optional<FocusChange> change;
  Result<Snapshot> snapshot = save_locked(store, preferences, change);
  // A failed save wrote no preferences, but a repair it committed stands.
  notify_focus_change(store, change);
  return snapshot;
}

}  // namespace tolvik
