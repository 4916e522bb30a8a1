#include "store/backup.hpp"

#include <system_error>

#include "store/files.hpp"
#include "store/local_clock.hpp"
#include "store/paths.hpp"

namespace tolvik {
namespace {

struct BackupFolder {
  Path path;
  bool root_created = false;  // ".tolvik-backups" itself is new
};

Result<BackupFolder> make_backup_folder(const StoreEnv& env, const Path& folder) {
  if (Status safe = check_safe_path(env.fs, folder); !safe) return safe.failure();
  const Path root = folder / std::string(kBackupRoot);
  if (Status safe = check_safe_path(env.fs, root); !safe) return safe.failure();
  const Result<bool> root_created = env.fs.create_folder(root);
  if (!root_created) return root_created.failure();
  const std::string name = format_backup_stamp(env.zone, env.now_ms()) + "-" +
                           std::to_string(env.fs.process_id()) + "-" +
                           std::to_string(next_write_counter());
  const Path backup = root / name;
  const Result<bool> created = env.fs.create_folder(backup);
  if (!created) return created.failure();
  if (!*created) return fail(std::make_error_code(std::errc::file_exists).message());
  return BackupFolder{backup, *root_created};
}

// The name has passed its check: a raw name from the listing (one that is not UTF-8 or holds a
// backslash is still copied) or a name built from a request. The folder is flushed by the
// caller.
Status copy_into_backup(const StoreEnv& env, const Path& folder, const Path& backup,
                        const std::string& name, const Status& checked) {
  if (!checked) return checked;
  const Result<MaybeBytes> bytes = read_file_capped(env.fs, folder / name);
  if (!bytes) return bytes.failure();
  if (!*bytes) return {};  // vanished since it was listed
  const Result<Path> temporary = stage_file(env.fs, backup / name, **bytes);
  if (!temporary) return temporary.failure();
  return put_in_place(env.fs, *temporary, backup / name, nullptr);
}

}  // namespace

Status back_up_files(const StoreEnv& env, const Path& folder, bool real_data,
                     BackedUpFolders& backed_up) {
  const Path key = folder_components(folder);
  if (real_data && backed_up.count(key) > 0) return {};
  const Result<std::vector<DirEntry>> entries = env.fs.list_folder(folder);
  if (!entries) return entries.failure();
  const Result<BackupFolder> backup = make_backup_folder(env, folder);
  if (!backup) return backup.failure();
  for (const DirEntry& entry : *entries) {
    if (!is_data_file_name(lossy_utf8(entry.raw_name))) continue;
    if (Status copied = copy_into_backup(env, folder, backup->path, entry.raw_name,
                                         check_listed_name(entry.raw_name));
        !copied) {
      return copied;
    }
  }
  if (Status synced = env.fs.sync_folder(backup->path); !synced) return synced;
  backed_up.insert(key);
  return {};
}

Result<Path> back_up_named_files(const StoreEnv& env, const Path& folder,
                                 const std::vector<std::string>& names) {
  const Result<BackupFolder> backup = make_backup_folder(env, folder);
  if (!backup) return backup.failure();
  for (const std::string& name : names) {
    if (Status copied = copy_into_backup(env, folder, backup->path, name, check_file_name(name));
        !copied) {
      return copied.failure();
    }
  }
  // What a rollback after a crash restores from must be on the disk before the first rename.
  Status synced = env.fs.sync_folder(backup->path);
  if (synced) synced = env.fs.sync_folder(backup->path.parent_path());
  if (synced && backup->root_created) synced = env.fs.sync_folder(folder);
  if (!synced) return synced.failure();
  return backup->path;
}

}  // namespace tolvik
