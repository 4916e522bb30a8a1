// TracedFileSystem: passes every call through and, while tracing, remembers the last path
// touched, so that a store that cannot open can say which file or folder stopped it.
#pragma once

#include <atomic>
#include <mutex>

#include "store/forwarding_file_system.hpp"

namespace tolvik {

class TracedFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  // The last path touched while tracing; empty when none was.
  Path last_path() const;
  // From now on calls only pass through.
  void stop_tracing() { tracing_ = false; }

 protected:
  Status before_call(FileCall call, const Path& path) override;

 private:
  std::atomic<bool> tracing_{true};
  mutable std::mutex mutex_;
  Path last_;
};

}  // namespace tolvik
