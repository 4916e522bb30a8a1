#include "lib/traced_file_system.hpp"

namespace tolvik {

Path TracedFileSystem::last_path() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void TracedFileSystem::touch(const Path& path) {
  if (!tracing_) return;
  std::lock_guard lock(mutex_);
  last_ = path;
}

Result<ReadOutcome> TracedFileSystem::read_file(const Path& path, std::size_t limit) {
  touch(path);
  return inner_.read_file(path, limit);
}

Result<EntryKind> TracedFileSystem::entry_kind(const Path& path) {
  touch(path);
  return inner_.entry_kind(path);
}

Result<FileStatus> TracedFileSystem::file_status(const Path& path) {
  touch(path);
  return inner_.file_status(path);
}

Result<std::vector<DirEntry>> TracedFileSystem::list_folder(const Path& folder) {
  touch(folder);
  return inner_.list_folder(folder);
}

Status TracedFileSystem::create_folders(const Path& folder) {
  touch(folder);
  return inner_.create_folders(folder);
}

Result<bool> TracedFileSystem::create_folder(const Path& folder) {
  touch(folder);
  return inner_.create_folder(folder);
}

Result<bool> TracedFileSystem::write_new_file(const Path& path, const std::string& bytes,
                                              std::optional<std::uint32_t> permissions) {
  touch(path);
  return inner_.write_new_file(path, bytes, permissions);
}

Result<std::unique_ptr<FileLock>> TracedFileSystem::write_new_locked_file(
    const Path& path, const std::string& bytes) {
  touch(path);
  return inner_.write_new_locked_file(path, bytes);
}

Result<std::unique_ptr<FileLock>> TracedFileSystem::try_lock_file(const Path& path) {
  touch(path);
  return inner_.try_lock_file(path);
}

RenameOutcome TracedFileSystem::rename(const Path& from, const Path& to) {
  touch(to);
  return inner_.rename(from, to);
}

Status TracedFileSystem::sync_folder(const Path& folder) {
  touch(folder);
  return inner_.sync_folder(folder);
}

Status TracedFileSystem::remove_file(const Path& path) {
  touch(path);
  return inner_.remove_file(path);
}

Status TracedFileSystem::remove_folder(const Path& folder) {
  touch(folder);
  return inner_.remove_folder(folder);
}

Result<std::unique_ptr<FileWriter>> TracedFileSystem::create_file(const Path& path) {
  touch(path);
  return inner_.create_file(path);
}

}  // namespace tolvik
