/*
 * Finds the store's backup folders under the backup root and removes the ones outside the
 * retention rules. list_backup_folders accepts only directories whose names pass
 * is_backup_folder_name. prune_backups sorts them newest first and keeps the newest
 * kKeepNewestBackups, the newest of each recent local day, and those named in keep.
 * remove_backup_folder deletes a folder only when it holds nothing but regular files.
 */
#include "store/prune_backups.hpp"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "store/local_clock.hpp"
#include "store/paths.hpp"

namespace tolvik {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits beyond this would not fit the number the order compares.
constexpr std::size_t kMaxNumberDigits = 18;

struct BackupName {
  std::string name;
  std::string stamp;  // "YYYYMMDDTHHMMSS.mmm"
  std::uint64_t pid = 0;
  std::uint64_t counter = 0;

  // Newest first: by stamp, then by the writer's counter.
  bool operator<(const BackupName& other) const {
    // The operands are swapped so that std::sort puts newer entries first; fixed-width stamps
    // compare as text in time order.
    return std::tie(other.stamp, other.counter, other.pid, other.name) <
           std::tie(stamp, counter, pid, name);
  }
};

// Expects a name that passed is_backup_folder_name.
BackupName parse_backup_name(const std::string& name) {
  const std::size_t dash = name.find('-', 19);
  return {name, name.substr(0, 19), std::stoull(name.substr(20, dash - 20)),
          std::stoull(name.substr(dash + 1))};
}

// Deletes the files first and stops at the first failed removal, which leaves the folder partly
// emptied; a refused path or a failed listing leaves it whole.
void remove_backup_folder(const StoreEnv& env, const Path& backup) {
  if (!check_safe_path(env.fs, backup)) return;
  const Result<std::vector<DirEntry>> entries = env.fs.list_folder(backup);
  if (!entries) return;
  for (const DirEntry& entry : *entries) {
    if (entry.kind != EntryKind::regular) return;  // not what a backup holds: leave it
  }
  for (const DirEntry& entry : *entries) {
    if (!env.fs.remove_file(backup / entry.raw_name)) return;
  }
  (void)env.fs.remove_folder(backup);
}

}  // namespace

bool is_backup_folder_name(std::string_view name) {
  // 23 is the shortest valid name: a 19-character stamp, "-", one pid digit, "-" and one counter
  // digit.
  if (name.size() < 23) return false;
  if (!all_digits(name.substr(0, 8)) || name[8] != 'T' || !all_digits(name.substr(9, 6)) ||
      name[15] != '.' || !all_digits(name.substr(16, 3)) || name[19] != '-') {
    return false;
  }
  const std::string_view rest = name.substr(20);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view pid = rest.substr(0, dash);
  const std::string_view counter = rest.substr(dash + 1);
  return all_digits(pid) && all_digits(counter) && pid.size() <= kMaxNumberDigits &&
         counter.size() <= kMaxNumberDigits;
}

std::set<std::string> list_backup_folders(const StoreEnv& env, const Path& folder) {
  std::set<std::string> names;
  const Path root = folder / std::string(kBackupRoot);
  if (!check_safe_path(env.fs, root)) return names;
  const Result<std::vector<DirEntry>> entries = env.fs.list_folder(root);
  if (!entries) return names;
  for (const DirEntry& entry : *entries) {
    if (entry.kind == EntryKind::directory && is_backup_folder_name(entry.raw_name)) {
      names.insert(entry.raw_name);
    }
  }
  return names;
}

void prune_backups(const StoreEnv& env, const Path& folder, const std::set<std::string>& keep) {
  std::vector<BackupName> backups;
  for (const std::string& name : list_backup_folders(env, folder)) {
    backups.push_back(parse_backup_name(name));
  }
  if (backups.size() <= kKeepNewestBackups) return;
  std::sort(backups.begin(), backups.end());

  const date::local_days today = local_day_of(env.zone, env.now_ms());
  // With 30 days, the window runs from today minus 29 through today in the local zone; YYYYMMDD
  // strings compare in date order.
  const std::string first_day =
      date::format("%Y%m%d", today - date::days(kKeepDailyBackupDays - 1));
  const std::string last_day = date::format("%Y%m%d", today);
  std::set<std::string> days_kept;
  for (std::size_t i = 0; i < backups.size(); ++i) {
    const BackupName& backup = backups[i];
    const std::string day = backup.stamp.substr(0, 8);
    const bool recent_day = day >= first_day && day <= last_day;
    // Sorted newest first, so the first of a day is that day's newest.
    const bool newest_of_day = recent_day && days_kept.insert(day).second;
    // A day's newest backup is recorded in days_kept even when it already counts among the newest
    // kept, so no older backup of that day is kept for the day.
    if (i < kKeepNewestBackups || newest_of_day || keep.count(backup.name) > 0) continue;
    remove_backup_folder(env, folder / std::string(kBackupRoot) / backup.name);
  }
}

}  // namespace tolvik
