/*
 * Records each traced call's path under the mutex, so last_path can be read from another thread.
 */
#include "lib/traced_file_system.hpp"

namespace tolvik {

Path TracedFileSystem::last_path() const {
  std::lock_guard lock(mutex_);
  return last_;
}

Status TracedFileSystem::before_call(FileCall, const Path& path) {
  if (!tracing_) return {};
  std::lock_guard lock(mutex_);
  last_ = path;
  return {};
}

}  // namespace tolvik
