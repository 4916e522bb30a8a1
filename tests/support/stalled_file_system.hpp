// StalledFileSystem: the real file system that stops answering from a chosen call on, as a synced
// folder on a slow or vanished network does in the middle of a write, until the test lets it go.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "store/forwarding_file_system.hpp"

namespace tolvik::testing {

class StalledFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  ~StalledFileSystem() override { release(); }

  // From the next call of this kind on, that call and every later one wait for release().
  void stall_at(FileCall call);
  // Waits, generously, until a call is held; false when none came.
  bool wait_until_held();
  // Lets every held call and every later one through.
  void release();

 protected:
  Status before_call(FileCall call, const Path& path) override;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<FileCall> stall_at_;
  bool stalled_ = false;
  int held_ = 0;
};

}  // namespace tolvik::testing
