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

// A file to copy, with the permission bits its copy keeps.
struct Source {
  std::string name;
  std::uint32_t permissions = 0;
};

// The names have passed their check: raw names from the listing (one that is not UTF-8 or holds
// a backslash is still copied) or names built from a request. A file that is gone is left out.
Result<std::vector<Source>> sources(FileSystem& fs, const Path& folder,
                                    const std::vector<std::string>& names) {
  std::vector<Source> found;
  for (const std::string& name : names) {
    if (Status safe = check_safe_path(fs, folder / name); !safe) return safe.failure();
    const Result<FileStatus> status = fs.file_status(folder / name);
    if (!status) return status.failure();
    if (status->kind != EntryKind::missing) found.push_back({name, status->permissions & 07777});
  }
  return found;
}

// Only those who may read every file held may list the folder.
std::uint32_t folder_permissions(const std::vector<Source>& files) {
  std::uint32_t bits = 0777;
  for (const Source& file : files) {
    if ((file.permissions & 0040) == 0) bits &= ~0070U;
    if ((file.permissions & 0004) == 0) bits &= ~0007U;
  }
  return bits;
}

Result<BackupFolder> make_backup_folder(const StoreEnv& env, const Path& folder,
                                        std::uint32_t permissions) {
  if (Status safe = check_safe_path(env.fs, folder); !safe) return safe.failure();
  const Path root = folder / std::string(kBackupRoot);
  if (Status safe = check_safe_path(env.fs, root); !safe) return safe.failure();
  const Result<bool> root_created = env.fs.create_folder(root);
  if (!root_created) return root_created.failure();
  const std::string name = format_backup_stamp(env.zone, env.now_ms()) + "-" +
                           std::to_string(env.fs.process_id()) + "-" +
                           std::to_string(next_write_counter());
  const Path backup = root / name;
  const Result<bool> created = env.fs.create_folder(backup, permissions);
  if (!created) return created.failure();
  if (!*created) return fail(std::make_error_code(std::errc::file_exists).message());
  return BackupFolder{backup, *root_created};
}

// Copies the files into a new backup folder, each keeping its permission bits. The folder is
// flushed by the caller.
Result<BackupFolder> copy_into_backup(const StoreEnv& env, const Path& folder,
                                      const std::vector<std::string>& names) {
  const Result<std::vector<Source>> files = sources(env.fs, folder, names);
  if (!files) return files.failure();
  Result<BackupFolder> backup = make_backup_folder(env, folder, folder_permissions(*files));
  if (!backup) return backup;
  for (const Source& file : *files) {
    const Result<MaybeBytes> bytes = read_file_capped(env.fs, folder / file.name);
    if (!bytes) return bytes.failure();
    if (!*bytes) continue;  // vanished since it was looked at
    const Path copy = backup->path / file.name;
    const Result<Path> temporary = stage_file(env.fs, copy, **bytes, file.permissions);
    if (!temporary) return temporary.failure();
    if (Status placed = put_in_place(env.fs, *temporary, copy, nullptr); !placed) {
      return placed.failure();
    }
  }
  return backup;
}

}  // namespace

Status back_up_files(const StoreEnv& env, const Path& folder, bool real_data,
                     BackedUpFolders& backed_up) {
  const Path key = folder_components(folder);
  if (real_data && backed_up.count(key) > 0) return {};
  const Result<std::vector<DirEntry>> entries = env.fs.list_folder(folder);
  if (!entries) return entries.failure();
  std::vector<std::string> names;
  for (const DirEntry& entry : *entries) {
    if (!is_data_file_name(lossy_utf8(entry.raw_name))) continue;
    if (Status checked = check_listed_name(entry.raw_name); !checked) return checked;
    names.push_back(entry.raw_name);
  }
  const Result<BackupFolder> backup = copy_into_backup(env, folder, names);
  if (!backup) return backup.failure();
  if (Status synced = env.fs.sync_folder(backup->path); !synced) return synced;
  backed_up.insert(key);
  return {};
}

Result<Path> back_up_named_files(const StoreEnv& env, const Path& folder,
                                 const std::vector<std::string>& names) {
  // Names that passed check_file_name, or a conflict copy's exact name from the listing.
  for (const std::string& name : names) {
    if (Status checked = check_listed_name(name); !checked) return checked.failure();
  }
  const Result<BackupFolder> backup = copy_into_backup(env, folder, names);
  if (!backup) return backup.failure();
  // What a rollback after a crash restores from must be on the disk before the first rename.
  Status synced = env.fs.sync_folder(backup->path);
  if (synced) synced = env.fs.sync_folder(backup->path.parent_path());
  if (synced && backup->root_created) synced = env.fs.sync_folder(folder);
  if (!synced) return synced.failure();
  return backup->path;
}

}  // namespace tolvik
