/*
 * Forwards each FileSystem call to the wrapped file system after asking before_call about the call
 * and its path. Calls that answer a Result or Status go through pass, which answers the hook's
 * failure in place of the call. rename and exchange fill in a RenameOutcome themselves. process_id
 * and sleep_ms take no path and skip the hook. A subclass overrides before_call to refuse or watch
 * calls, and reaches the wrapped file system through inner().
 */
#include "store/forwarding_file_system.hpp"

namespace tolvik {

// The default hook lets every call through.
Status ForwardingFileSystem::before_call(FileCall, const Path&) {
  return {};
}

Result<ReadOutcome> ForwardingFileSystem::read_file(const Path& path, std::size_t limit) {
  // The lambda captures by reference and runs only after the hook passes, inside this call, while
  // the arguments are still alive.
  return pass(FileCall::read_file, path, [&] { return inner_.read_file(path, limit); });
}

Result<EntryKind> ForwardingFileSystem::entry_kind(const Path& path) {
  return pass(FileCall::entry_kind, path, [&] { return inner_.entry_kind(path); });
}

Result<FileStatus> ForwardingFileSystem::file_status(const Path& path) {
  return pass(FileCall::file_status, path, [&] { return inner_.file_status(path); });
}

Result<std::vector<DirEntry>> ForwardingFileSystem::list_folder(const Path& folder) {
  return pass(FileCall::list_folder, folder, [&] { return inner_.list_folder(folder); });
}

Result<std::optional<Path>> ForwardingFileSystem::real_path(const Path& path) {
  return pass(FileCall::real_path, path, [&] { return inner_.real_path(path); });
}

Status ForwardingFileSystem::create_folders(const Path& folder) {
  return pass(FileCall::create_folders, folder, [&] { return inner_.create_folders(folder); });
}

Result<bool> ForwardingFileSystem::create_folder(const Path& folder, std::uint32_t permissions) {
  return pass(FileCall::create_folder, folder,
              [&] { return inner_.create_folder(folder, permissions); });
}

Result<bool> ForwardingFileSystem::write_new_file(const Path& path, const std::string& bytes,
                                                  std::optional<std::uint32_t> permissions) {
  return pass(FileCall::write_new_file, path,
              [&] { return inner_.write_new_file(path, bytes, permissions); });
}

Result<std::unique_ptr<FileLock>> ForwardingFileSystem::write_new_locked_file(
    const Path& path, const std::string& bytes) {
  return pass(FileCall::write_new_locked_file, path,
              [&] { return inner_.write_new_locked_file(path, bytes); });
}

Result<std::unique_ptr<FileLock>> ForwardingFileSystem::try_lock_file(const Path& path) {
  return pass(FileCall::try_lock_file, path, [&] { return inner_.try_lock_file(path); });
}

RenameOutcome ForwardingFileSystem::rename(const Path& from, const Path& to) {
  // Only the target is shown to the hook; the source path is not checked. A refusal has
  // access_denied false and unsupported false, so place in files.cpp does not retry it as a denied
  // rename.
  if (Status checked = before_call(FileCall::rename, to); !checked) return {checked, false};
  return inner_.rename(from, to);
}

RenameOutcome ForwardingFileSystem::exchange(const Path& from, const Path& to) {
  // As with rename, the hook sees only the second path.
  if (Status checked = before_call(FileCall::exchange, to); !checked) return {checked, false};
  return inner_.exchange(from, to);
}

Status ForwardingFileSystem::sync_folder(const Path& folder) {
  return pass(FileCall::sync_folder, folder, [&] { return inner_.sync_folder(folder); });
}

Status ForwardingFileSystem::remove_file(const Path& path) {
  return pass(FileCall::remove_file, path, [&] { return inner_.remove_file(path); });
}

Status ForwardingFileSystem::remove_folder(const Path& folder) {
  return pass(FileCall::remove_folder, folder, [&] { return inner_.remove_folder(folder); });
}

Result<std::unique_ptr<FileWriter>> ForwardingFileSystem::create_file(const Path& path) {
  return pass(FileCall::create_file, path, [&] { return inner_.create_file(path); });
}

Result<std::unique_ptr<FileWriter>> ForwardingFileSystem::create_new_file(
    const Path& path, std::uint32_t permissions) {
  return pass(FileCall::create_new_file, path,
              [&] { return inner_.create_new_file(path, permissions); });
}

Status ForwardingFileSystem::read_file_pieces(const Path& path,
                                              const std::function<Status(std::string_view)>& take) {
  // The hook runs once before the read, not for each piece passed to take.
  return pass(FileCall::read_file_pieces, path,
              [&] { return inner_.read_file_pieces(path, take); });
}

}  // namespace tolvik
