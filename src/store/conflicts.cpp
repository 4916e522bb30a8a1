/*
 * Resolves a conflict copy that a sync client left beside a managed file, either by discarding it
 * or by merging it into that file. resolve_conflict_copy checks the name and the action, holds the
 * store's lock around resolve_locked, and then loads a fresh snapshot. resolve_locked rescans the
 * folder, finds the listed copy or its placeholder and backs up both files. For a merge it
 * combines the two documents through merge_into_canonical and commits the result. In both cases it
 * removes the copy only if its bytes still match what was first read. Focus and sleep data merge
 * by key and are refused when one key holds two different values; settings and spaces merge only
 * when the two are equal; every other name goes to the daily-log merge.
 */
#include "store/conflicts.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "focus/ledger.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/paths.hpp"
#include "store/scan.hpp"

namespace tolvik {
namespace {

// Issues whose file begins with this prefix come from record_runtime_issue, not from a malformed
// file on disk, so they are the only issues that do not block a merge.
constexpr std::string_view kRuntimePrefix = "runtime:";

// The canonical document as the scan read it: none when the file is missing.
template <class T>
Result<std::optional<T>> parse_original(const LoadedFolder& folder, const std::string& name,
                                        const LocalZone& zone) {
  // A missing canonical file is not an error: it gives an empty optional, and the merges then
  // start from an empty document.
  const auto text = folder.file_texts.find(name);
  if (text == folder.file_texts.end()) return std::optional<T>{};
  Result<ManagedDocument> document = parse_managed_document(name, text->second, zone);
  if (!document) return document.failure();
  // The caller must pass a name whose parsed alternative is T. If it does not, std::get throws
  // std::bad_variant_access.
  return std::optional<T>(std::move(std::get<T>(*document)));
}

// The copy is parsed under the canonical name, so it is held to the same rules and the same type
// as the managed file it conflicts with.
template <class T>
Result<T> parse_copy(const std::string& canonical, const std::string& text, const LocalZone& zone) {
  Result<ManagedDocument> document = parse_managed_document(canonical, text, zone);
  if (!document) return document.failure();
  return std::move(std::get<T>(*document));
}

// Both ledgers are validated before anything is combined, and the result is validated once more
// before its text is produced. Any failure returns before a write, so a refused merge changes
// nothing on disk.
Result<std::string> merge_focus(const LoadedFolder& folder, const std::string& copy_text,
                                const LocalZone& zone) {
  const std::string name(kFocusFile);
  Result<std::optional<FocusData>> original = parse_original<FocusData>(folder, name, zone);
  if (!original) return original.failure();
  Result<FocusData> copy = parse_copy<FocusData>(name, copy_text, zone);
  if (!copy) return copy.failure();
  FocusData merged = original->value_or(FocusData{});
  const std::uint32_t block = folder.settings.focus.block_minutes;
  if (Status ledger = validate_focus_ledger(merged, block); !ledger) return ledger.failure();
  if (Status ledger = validate_focus_ledger(*copy, block); !ledger) return ledger.failure();

  // The merged file can hold only one baseline, so the two copies must agree on it exactly.
  if (!same_json_value(*merged.baseline, *copy->baseline)) {
    return fail("Different legacy baselines; automatic focus merge would lose or double credit");
  }
  // The running timer follows the same rule as the sleep plan: the copy's timer is taken when the
  // original has none, identical timers pass, and two different timers refuse the merge.
  if (!merged.state) {
    merged.state = copy->state;
  } else if (copy->state && !same_json_value(*merged.state, *copy->state)) {
    return fail("Both copies have different running timers");
  }
  // Sessions are combined by key. try_emplace keeps the original's entry, so a key that both hold
  // with equal content is kept once, and a key holding different content refuses the whole merge.
  for (auto& [key, session] : *copy->sessions) {
    const auto [existing, added] = merged.sessions->try_emplace(key, session);
    if (!added && !same_json_value(existing->second, session)) {
      return fail("Same session key has different content; manual review needed");
    }
  }
  // Two valid ledgers can still break the ledger rules once combined, so the union is checked
  // against the same block length.
  if (Status ledger = validate_focus_ledger(merged, block); !ledger) return ledger.failure();
  return document_text(merged);
}

// The tasks a log's list form stands for: those of the log's owner, the main space first, as
// the scan reads it.
const std::vector<std::string>& owner_tasks(const LoadedFolder& folder, const std::string& name) {
  // The log name is compared with the main habits' log first and then with each space's log in
  // order, so the first match wins. A name that matches none falls back to the main tasks.
  if (name == daily_log_file_name(folder.settings.habits.log_id)) {
    return folder.settings.habits.tasks;
  }
  for (const Space& space : folder.spaces.spaces) {
    if (name == daily_log_file_name(space.habits.log_id)) return space.habits.tasks;
  }
  return folder.settings.habits.tasks;
}

Result<std::string> merge_daily_log(const LoadedFolder& folder, const std::string& name,
                                    const std::string& copy_text, const LocalZone& zone) {
  Result<std::optional<DailyLogFile>> original = parse_original<DailyLogFile>(folder, name, zone);
  if (!original) return original.failure();
  Result<DailyLogFile> copy = parse_copy<DailyLogFile>(name, copy_text, zone);
  if (!copy) return copy.failure();
  const std::vector<std::string>& tasks = owner_tasks(folder, name);
  // A missing original starts from an empty log. The copy's entries are then added through
  // add_threshold_tasks, with both sides read against the same owner's task list.
  DailyLog merged = *original ? log_entries(std::move(**original), tasks) : DailyLog{};
  add_threshold_tasks(merged, log_entries(std::move(*copy), tasks));
  return document_text(merged);
}

Result<std::string> merge_sleep(const LoadedFolder& folder, const std::string& copy_text,
                                const LocalZone& zone) {
  const std::string name(kSleepFile);
  Result<std::optional<SleepData>> original = parse_original<SleepData>(folder, name, zone);
  if (!original) return original.failure();
  Result<SleepData> copy = parse_copy<SleepData>(name, copy_text, zone);
  if (!copy) return copy.failure();
  // A missing original gives an empty SleepData, so every date in the copy is taken over.
  SleepData merged = original->value_or(SleepData{});
  // A failure part-way through leaves merged partly filled, but merged is then discarded, because
  // nothing is written unless every step succeeds.
  if (Status wakes = merge_sleep_values(merged.wakes, std::move(copy->wakes)); !wakes) {
    return wakes.failure();
  }
  if (Status beds = merge_sleep_values(merged.beds, std::move(copy->beds)); !beds) {
    return beds.failure();
  }
  if (!merged.plan) {
    merged.plan = copy->plan;
  } else if (copy->plan && !same_json_value(*merged.plan, *copy->plan)) {
    return fail("Different sleep plans; manual review needed");
  }
  return document_text(merged);
}

// Settings and spaces merge only when the copy says nothing new.
template <class T>
Result<std::string> merge_identical(const std::string& name, const std::string& copy_text,
                                    const T& scanned, const LocalZone& zone,
                                    std::string_view differs) {
  // The copy is compared by JSON value with what the scan loaded. When they are equal, the copy's
  // text is written back in the writer's form, so only the formatting can change.
  Result<T> copy = parse_copy<T>(name, copy_text, zone);
  if (!copy) return copy.failure();
  if (!same_json_value(*copy, scanned)) return fail(std::string(differs));
  return document_text(*copy);
}

// resolve_locked has already rejected unknown names through check_document_shape, so the final
// fallback only receives daily-log names.
Result<std::string> merge_into_canonical(const LoadedFolder& folder, const std::string& canonical,
                                         const std::string& copy_text, const LocalZone& zone) {
  if (canonical == kFocusFile) return merge_focus(folder, copy_text, zone);
  if (canonical == kSleepFile) return merge_sleep(folder, copy_text, zone);
  if (canonical == kSpacesFile) {
    return merge_identical(canonical, copy_text, folder.spaces, zone,
                           "Spaces differ; pick the copy you want and discard the other");
  }
  if (canonical == kSettingsFile) {
    return merge_identical(canonical, copy_text, folder.settings, zone,
                           "Settings differ; select the desired values manually before discarding");
  }
  return merge_daily_log(folder, canonical, copy_text, zone);
}

// Everything from the scan to the removal, under the store's lock.
Status resolve_locked(DataStore& store, StoreState& state, std::string_view file,
                      std::string_view action) {
  const StoreEnv& env = store.env();
  const Preferences preferences = state.preferences;
  const Path folder(preferences.data_folder);
  Result<LoadedFolder> scanned = scan_for_change(env, state, preferences);
  if (!scanned) return scanned.failure();
  // Only a copy that this fresh scan lists can be resolved; any name the scan does not list stops
  // here.
  const auto listed = std::find_if(scanned->conflicts.begin(), scanned->conflicts.end(),
                                   [&](const ConflictCopy& copy) { return copy.file == file; });
  if (listed == scanned->conflicts.end()) {
    // The message tells a well-formed name with no listed copy apart from a name that fails the
    // file-name check.
    return fail(check_file_name(file) ? "Unknown conflict copy" : "Unsafe file name");
  }
  const std::string canonical = listed->canonical;
  // raw_name is the name as it is stored on disk, and every file operation below uses it. The at()
  // call throws if the scan listed the copy without recording a raw name.
  const std::string raw_name = scanned->raw_names.at(listed->file);

  const Result<MaybeBytes> own = read_file_capped(env.fs, folder / raw_name);
  if (!own) return own.failure();
  // When the copy itself is absent, its placeholder is read instead, and actual records which of
  // the two names was found.
  const std::string actual = *own ? raw_name : placeholder_name(raw_name);
  Result<MaybeBytes> kept =
      *own ? Result<MaybeBytes>(*own) : read_file_capped(env.fs, folder / actual);
  if (!kept) return kept.failure();
  // If neither the copy nor its placeholder exists, the conflict is gone.
  if (!*kept) return fail("Conflict disappeared");
  const std::string& copy_text = **kept;

  // Backups are made before any change. The named backup covers both the file that was found and
  // the canonical file, so a merge or a removal can be undone.
  if (Status backed = back_up_files(env, folder, preferences.real_data, state.backed_up_folders);
      !backed) {
    return backed;
  }
  if (Result<Path> named = back_up_named_files(env, folder, {actual, canonical}); !named) {
    return named.failure();
  }

  if (action == kMerge) {
    // A placeholder cannot be merged because it does not hold the copy's content, but it can still
    // be discarded.
    if (actual != raw_name) return fail("Download the conflict copy before merging");
    const bool blocked =
        std::any_of(scanned->issues.begin(), scanned->issues.end(), [](const DataIssue& issue) {
          return issue.file.compare(0, kRuntimePrefix.size(), kRuntimePrefix) != 0;
        });
    if (blocked) return fail("Fix malformed files before merging");
    if (Status shaped = check_document_shape(canonical, copy_text, env.zone); !shaped) {
      return shaped;
    }
    // The copy's shape was checked under the canonical name just above, so merge_into_canonical
    // only sees texts that parse.
    Result<std::string> merged = merge_into_canonical(*scanned, canonical, copy_text, env.zone);
    if (!merged) return merged.failure();
    if (Status committed = commit_files(env, state, preferences, scanned->file_texts,
                                        {{canonical, std::move(*merged)}}, &store.own_writes());
        !committed) {
      return committed;
    }
  }

  // Both actions end here. The file is read again, and it is removed only if its bytes equal the
  // text read earlier; a copy changed by a sync in between is kept, and the caller is asked to
  // retry.
  const Path actual_path = folder / actual;
  const Result<MaybeBytes> again = read_file_capped(env.fs, actual_path);
  if (!again) return again.failure();
  if (!*again || **again != copy_text) return fail("Conflict changed during resolution; retry");
  if (Status safe = check_safe_path(env.fs, actual_path); !safe) return safe;
  return env.fs.remove_file(actual_path);
}

}  // namespace

// Example: with target {d1: 420} and source {d1: 420, d2: 400}, d2 is added and d1 passes. With a
// source of {d1: 430}, the call fails and leaves target with whatever was inserted before d1.
Status merge_sleep_values(MinutesByDate& target, MinutesByDate source) {
  for (auto& [day, minute] : source) {
    const auto [existing, added] = target.try_emplace(day, minute);
    if (!added && existing->second != minute) {
      return fail("Different sleep values for the same date; manual review needed");
    }
  }
  return {};
}

// A name that fails check_file_name is still accepted when it is shaped like a listed copy and
// maps to a canonical file; resolve_locked then takes it only if it exactly equals a listed copy.
Result<Snapshot> resolve_conflict_copy(DataStore& store, std::string_view file,
                                       std::string_view action) {
  // A backslash is a plain character on this system but a separator on others that share the
  // folder: such a name is taken only as the exact name of a listed copy.
  if (Status name = check_file_name(file);
      !name && !(check_listed_name(file) && conflict_canonical_name(file))) {
    return name.failure();
  }
  if (action != kMerge && action != kDiscard) return fail("Unknown conflict action");
  {
    Result<StoreGuard> guard = lock_store(store);
    if (!guard) return guard.failure();
    if (Status resolved = resolve_locked(store, **guard, file, action); !resolved) {
      return resolved.failure();
    }
  }
  return load_snapshot(store);
}

}  // namespace tolvik
