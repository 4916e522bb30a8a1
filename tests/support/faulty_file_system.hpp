// FaultyFileSystem: the real file system with failures and other writers injected on demand.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/forwarding_file_system.hpp"

namespace tolvik::testing {

// The operations a fault can target. A write counts once as `write` and once as `sync` (the
// flush of the new file), a locked file's creation as well; `sync_folder` is the flush of the
// folder after a rename; `rename` counts the swaps of an exchange too; `lock` is taking the lock of
// an existing file; `create_file` opens a file written piece by piece (a new locked one too, whose
// `close` counts as its `sync`); `resolve` finds where a path's links lead.
enum class FsOp {
  read,
  kind,
  resolve,
  stat,
  list,
  create_folder,
  write,
  sync,
  rename,
  sync_folder,
  remove,
  lock,
  create_file
};

class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  // Fails `times` calls of op from the nth one on (1-based, counted per op, or per op and file
  // name when a name is given; a name with a "/" is matched against the whole path).
  void fail(FsOp op, int nth, std::string message, std::string name = {}, int times = 1,
            bool access_denied = false);
  // Ends every injected failure and action, and a full disk: the trouble is over.
  void clear_faults() {
    rules_.clear();
    space_left_.reset();
  }
  // Runs an action (another writer's edit) just before the nth call of op.
  void before(FsOp op, int nth, std::function<void()> action, std::string name = {});
  // Every exchange answers that the file system cannot swap files (as some network and FUSE
  // folders answer); it is not counted.
  void without_exchange() { exchange_unsupported_ = true; }
  // Every write beyond this many bytes in all fails as a full disk does.
  void limit_space(std::size_t bytes) { space_left_ = bytes; }

  int calls(FsOp op) const;
  // Counts from zero again, so that faults can name calls from now on.
  void reset_counts() {
    calls_.clear();
    calls_by_name_.clear();
  }
  const std::vector<int>& sleeps() const { return sleeps_; }

  Result<bool> write_new_file(const Path& path, const std::string& bytes,
                              std::optional<std::uint32_t> permissions) override;
  Result<std::unique_ptr<FileLock>> write_new_locked_file(const Path& path,
                                                          const std::string& bytes) override;
  RenameOutcome rename(const Path& from, const Path& to) override;
  RenameOutcome exchange(const Path& from, const Path& to) override;
  // Each piece written counts as one `write` of the file.
  Result<std::unique_ptr<FileWriter>> create_file(const Path& path) override;
  Result<std::unique_ptr<FileWriter>> create_new_file(const Path& path,
                                                      std::uint32_t permissions) override;
  void sleep_ms(int milliseconds) override { sleeps_.push_back(milliseconds); }

 protected:
  Status before_call(FileCall call, const Path& path) override;

 private:
  struct Rule {
    FsOp op;
    std::string name;
    int nth;
    int times;
    std::string message;
    bool access_denied;
    std::function<void()> action;
  };

  // Counts the call and answers the injected failure, if any; runs due actions first.
  std::optional<Rule> step(FsOp op, const Path& path);
  // A new file's injected failure: its write, a full disk, or its flush.
  std::optional<std::string> new_file_failure(const Path& path, std::size_t size);

  class Writer;

  std::vector<Rule> rules_;
  std::map<FsOp, int> calls_;
  std::map<std::pair<FsOp, std::string>, int> calls_by_name_;
  std::optional<std::size_t> space_left_;
  bool exchange_unsupported_ = false;
  std::vector<int> sleeps_;
};

}  // namespace tolvik::testing
