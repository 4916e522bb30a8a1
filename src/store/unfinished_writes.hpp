// UnfinishedWrites: passes every call through and keeps the names of the temporary files this
// process has begun and not yet renamed into place or removed, so that an exit that cannot wait
// for a write can take its temporary file away.
#pragma once

#include <map>
#include <mutex>

#include "store/forwarding_file_system.hpp"

namespace tolvik {

class UnfinishedWrites : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  Result<bool> write_new_file(const Path& path, const std::string& bytes,
                              std::optional<std::uint32_t> permissions) override;
  RenameOutcome rename(const Path& from, const Path& to) override;
  RenameOutcome exchange(const Path& from, const Path& to) override;
  Status remove_file(const Path& path) override;

  // For an exit that leaves writes running: removes their temporary files, except whole ones
  // that an unfinished commit's intent names (the intents in `intents_folder`), and refuses every
  // temporary file begun from now on.
  void remove_all(const Path& intents_folder);

 private:
  enum class Stage { writing, written };
  bool track(const Path& path);
  void forget(const Path& path);

  std::mutex mutex_;
  std::map<Path, Stage> files_;
  bool closed_ = false;
};

}  // namespace tolvik
