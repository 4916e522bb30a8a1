#include "store/backup.hpp"

#include <system_error>

#include "store/files.hpp"
#include "store/local_clock.hpp"
#include "store/paths.hpp"

namespace tolvik {
namespace {

Result<Path> make_backup_folder(const StoreEnv& env, const Path& folder) {
  if (Status safe = check_safe_path(env.fs, folder); !safe) return safe.failure();
  const Path root = folder / std::string(kBackupRoot);
  if (Status safe = check_safe_path(env.fs, root); !safe) return safe.failure();
  if (Status created = env.fs.create_folders(root); !created) return created.failure();
  const std::string name = format_backup_stamp(env.zone, env.now_ms()) + "-" +
                           std::to_string(env.fs.process_id()) + "-" +
                           std::to_string(next_write_counter());
  const Path backup = root / name;
  const Result<bool> created = env.fs.create_folder(backup);
  if (!created) return created.failure();
  if (!*created) return fail(std::make_error_code(std::errc::file_exists).message());
  return backup;
}

// The name is the raw one from the listing: a name that is not UTF-8 is still copied.
Status copy_into_backup(const StoreEnv& env, const Path& folder, const Path& backup,
                        const std::string& name) {
  if (Status safe = check_file_name(name); !safe) return safe;
  const Result<MaybeBytes> bytes = read_file_capped(env.fs, folder / name);
  if (!bytes) return bytes.failure();
  if (!*bytes) return {};  // vanished since it was listed
  return write_file_atomically(env.fs, backup / name, **bytes);
}

}  // namespace

Status back_up_files(const StoreEnv& env, const Path& folder, bool real_data,
                     BackedUpFolders& backed_up) {
  if (real_data && backed_up.count(folder) > 0) return {};
  const Result<std::vector<DirEntry>> entries = env.fs.list_folder(folder);
  if (!entries) return entries.failure();
  const Result<Path> backup = make_backup_folder(env, folder);
  if (!backup) return backup.failure();
  for (const DirEntry& entry : *entries) {
    if (!is_data_file_name(lossy_utf8(entry.raw_name))) continue;
    if (Status copied = copy_into_backup(env, folder, *backup, entry.raw_name); !copied) {
      return copied;
    }
  }
  backed_up.insert(folder);
  return {};
}

Result<Path> back_up_named_files(const StoreEnv& env, const Path& folder,
                                 const std::vector<std::string>& names) {
  const Result<Path> backup = make_backup_folder(env, folder);
  if (!backup) return backup;
  for (const std::string& name : names) {
    if (Status copied = copy_into_backup(env, folder, *backup, name); !copied) {
      return copied.failure();
    }
  }
  return backup;
}

}  // namespace tolvik
