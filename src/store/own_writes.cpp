/*
 * Remembers the text this program last wrote to each file, and rereads the file without holding
 * the lock to tell whether it still holds that text.
 */
#include "store/own_writes.hpp"

#include "store/files.hpp"

namespace tolvik {

void OwnWrites::record(const Path& file, std::string text) {
  std::lock_guard lock(mutex_);
  texts_[file] = std::move(text);
}

bool OwnWrites::holds(FileSystem& fs, const Path& file) {
  {
    std::lock_guard lock(mutex_);
    if (texts_.count(file) == 0) return false;
  }
  // Read unlocked: a commit under way records its next text meanwhile.
  const Result<MaybeBytes> current = read_file_capped(fs, file);
  std::lock_guard lock(mutex_);
  const auto own = texts_.find(file);
  if (own == texts_.end()) return false;
  if (current && current->has_value() && **current == own->second) return true;
  // A mismatch or a failed read forgets the file.
  texts_.erase(own);
  return false;
}

}  // namespace tolvik
