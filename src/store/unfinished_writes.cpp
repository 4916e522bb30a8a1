#include "store/unfinished_writes.hpp"

#include <set>

#include "store/files.hpp"
#include "store/intent.hpp"

namespace tolvik {

bool UnfinishedWrites::track(const Path& path) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  files_[path] = Stage::writing;
  return true;
}

void UnfinishedWrites::forget(const Path& path) {
  std::lock_guard lock(mutex_);
  files_.erase(path);
}

Result<bool> UnfinishedWrites::write_new_file(const Path& path, const std::string& bytes,
                                              std::optional<std::uint32_t> permissions) {
  if (!is_temporary_name(path.filename().string())) {
    return ForwardingFileSystem::write_new_file(path, bytes, permissions);
  }
  // Known before the first byte: an exit may come at any point of the write.
  if (!track(path)) return fail("The program is ending");
  Result<bool> written = ForwardingFileSystem::write_new_file(path, bytes, permissions);
  std::lock_guard lock(mutex_);
  if (written && *written) {
    files_[path] = Stage::written;
  } else {
    files_.erase(path);  // not ours: nothing was written, or the failed file was removed
  }
  return written;
}

RenameOutcome UnfinishedWrites::rename(const Path& from, const Path& to) {
  RenameOutcome renamed = ForwardingFileSystem::rename(from, to);
  if (renamed.status) forget(from);
  return renamed;
}

RenameOutcome UnfinishedWrites::exchange(const Path& from, const Path& to) {
  RenameOutcome swapped = ForwardingFileSystem::exchange(from, to);
  // The name now holds what was in place, which may be another writer's: never ours to remove.
  if (swapped.status) forget(from);
  return swapped;
}

Status UnfinishedWrites::remove_file(const Path& path) {
  Status removed = ForwardingFileSystem::remove_file(path);
  if (removed) forget(path);
  return removed;
}

void UnfinishedWrites::remove_all(const Path& intents_folder) {
  // Read before the lock: its own reads pass through here.
  const Result<std::set<std::string>> named = temporary_files_of_intents(*this, intents_folder);
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& [path, stage] : files_) {
    // A half-written file is never named by an intent; a whole one may be its only copy.
    if (stage == Stage::written && (!named || named->count(path.filename().string()) > 0)) {
      continue;
    }
    (void)inner().remove_file(path);
  }
  files_.clear();
}

}  // namespace tolvik
