// Keeps the backups folder from growing without end: after a commit, old backup folders go.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "store/store_env.hpp"

namespace tolvik {

inline constexpr std::size_t kKeepNewestBackups = 50;
inline constexpr int kKeepDailyBackupDays = 30;

// A name the store gives a backup folder: "YYYYMMDDTHHMMSS.mmm-{pid}-{counter}".
bool is_backup_folder_name(std::string_view name);

// The backup folders of a data folder by name; empty when there are none or they cannot be
// listed.
std::set<std::string> list_backup_folders(const StoreEnv& env, const Path& folder);

// Keeps the newest backup folders, the newest of each of the last days and the ones named in
// `keep`; removes the other folders of the store's naming. Failures are ignored: a backup that
// stays costs only space.
void prune_backups(const StoreEnv& env, const Path& folder, const std::set<std::string>& keep);

}  // namespace tolvik
