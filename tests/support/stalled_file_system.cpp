/*
 * Holds calls inside before_call on a condition variable: once the chosen call kind arrives, that
 * call and every later one wait for release(), while held_ counts the waiting calls for
 * wait_until_held.
 */
#include "support/stalled_file_system.hpp"

#include <chrono>

namespace tolvik::testing {

void StalledFileSystem::stall_at(FileCall call) {
  std::lock_guard lock(mutex_);
  stall_at_ = call;
}

bool StalledFileSystem::wait_until_held() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_ > 0; });
}

void StalledFileSystem::release() {
  std::lock_guard lock(mutex_);
  stall_at_.reset();
  stalled_ = false;
  changed_.notify_all();
}

Status StalledFileSystem::before_call(FileCall call, const Path&) {
  std::unique_lock lock(mutex_);
  // stalled_ stays set after the first match, so later calls of any kind are held too.
  if (stall_at_ == call) stalled_ = true;
  if (!stalled_) return {};
  ++held_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !stalled_; });
  --held_;
  return {};
}

}  // namespace tolvik::testing
