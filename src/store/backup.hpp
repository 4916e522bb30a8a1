// Backups: a timestamped copy of the data files of a folder, taken before a commit replaces any.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "records/result.hpp"
#include "store/store_env.hpp"

namespace tolvik {

// Folders fully backed up during this run; a connected folder needs that only once per run.
using BackedUpFolders = std::set<Path>;

// Copies every data file of the folder into a new folder under ".tolvik-backups". Copies keep
// their file's permission bits, and a backup folder may be listed only by those who may read
// every file in it. Skipped for a
// connected folder (real data) that was already backed up in this run.
Status back_up_files(const StoreEnv& env, const Path& folder, bool real_data,
                     BackedUpFolders& backed_up);

// Copies just the named files (those that exist) into a new backup folder; answers its path.
// Each name is one component of this system (check_listed_name).
Result<Path> back_up_named_files(const StoreEnv& env, const Path& folder,
                                 const std::vector<std::string>& names);

}  // namespace tolvik
