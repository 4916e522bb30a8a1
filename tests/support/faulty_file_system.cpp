/*
 * Wraps a forwarding file system so tests can fail chosen calls or run code just before them.
 * Every intercepted call goes through step(), which bumps counters per op, per op and file name,
 * and per op and whole path, then checks rules_ in order. before_call maps the generic FileCall
 * kinds to FsOp, while new-file writes, renames, exchanges and streamed writers count through
 * their own overrides. space_left_ is one budget that all these writes draw from, modelling a disk
 * that fills up.
 */
#include "support/faulty_file_system.hpp"

namespace tolvik::testing {

void FaultyFileSystem::fail(FsOp op, int nth, std::string message, std::string name, int times,
                            bool access_denied) {
  // The rule covers counts nth through nth+times-1, so nth 2 with times 3 fails the 2nd, 3rd and
  // 4th matching calls.
  rules_.push_back({op, std::move(name), nth, times, std::move(message), access_denied, nullptr});
}

void FaultyFileSystem::before(FsOp op, int nth, std::function<void()> action, std::string name) {
  // An action rule covers one call and never fails that call.
  rules_.push_back({op, std::move(name), nth, 1, {}, false, std::move(action)});
}

int FaultyFileSystem::calls(FsOp op) const {
  const auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

std::optional<FaultyFileSystem::Rule> FaultyFileSystem::step(FsOp op, const Path& path) {
  const std::string name = path.filename().string();
  // Counters rise before matching, so the first call sees count 1; file-name and whole-path counts
  // share one map under different keys.
  const int overall = ++calls_[op];
  const int named = ++calls_by_name_[{op, name}];
  const int by_path = ++calls_by_name_[{op, path.string()}];
  std::optional<Rule> failure;
  for (const Rule& rule : rules_) {
    const bool whole_path = rule.name.find('/') != std::string::npos;
    // An empty rule name matches every path and uses the overall count; a name with "/" is
    // compared with the whole path, any other name with the file name alone.
    if (rule.op != op || (!rule.name.empty() && rule.name != (whole_path ? path.string() : name))) {
      continue;
    }
    const int count = rule.name.empty() ? overall : whole_path ? by_path : named;
    if (count < rule.nth || count >= rule.nth + rule.times) continue;
    // Every due action runs, even after a failure has been chosen; when several failures are due,
    // the earliest added wins.
    if (rule.action) {
      rule.action();
    } else if (!failure) {
      failure = rule;
    }
  }
  return failure;
}

Status FaultyFileSystem::before_call(FileCall call, const Path& path) {
  // New files and renames count through their own overrides; they never reach here.
  const FsOp op = [call] {
    switch (call) {
      case FileCall::read_file:
        return FsOp::read;
      case FileCall::entry_kind:
        return FsOp::kind;
      case FileCall::file_status:
        return FsOp::stat;
      case FileCall::list_folder:
        return FsOp::list;
      case FileCall::real_path:
        return FsOp::resolve;
      case FileCall::create_folders:
      case FileCall::create_folder:
        return FsOp::create_folder;
      case FileCall::write_new_file:
      case FileCall::write_new_locked_file:
        return FsOp::write;
      case FileCall::try_lock_file:
        return FsOp::lock;
      case FileCall::rename:
      case FileCall::exchange:
        return FsOp::rename;
      case FileCall::sync_folder:
        return FsOp::sync_folder;
      case FileCall::remove_file:
      case FileCall::remove_folder:
        return FsOp::remove;
      case FileCall::create_file:
      case FileCall::create_new_file:
        return FsOp::create_file;
      case FileCall::read_file_pieces:
        return FsOp::read;
    }
    return FsOp::read;
  }();
  // access_denied is not carried here; only rename and exchange report it.
  if (auto rule = step(op, path)) return tolvik::fail(rule->message);
  return {};
}

std::optional<std::string> FaultyFileSystem::new_file_failure(const Path& path, std::size_t size) {
  // Both steps run before any check, so every new file counts one write and one sync even when the
  // write rule fires. Checks go write rule, then space, then sync rule, and space is taken only
  // when all pass: 10 left and 4 bytes leaves 6, while 12 bytes fails and leaves 10.
  std::optional<Rule> write_rule = step(FsOp::write, path);
  std::optional<Rule> sync_rule = step(FsOp::sync, path);
  if (write_rule) return write_rule->message;
  if (space_left_ && size > *space_left_) return "No space left on device";
  if (sync_rule) return sync_rule->message;
  if (space_left_) *space_left_ -= size;
  return std::nullopt;
}

Result<bool> FaultyFileSystem::write_new_file(const Path& path, const std::string& bytes,
                                              std::optional<std::uint32_t> permissions) {
  const std::optional<std::string> message = new_file_failure(path, bytes.size());
  if (!message) return inner().write_new_file(path, bytes, permissions);
  // As the real one does: the file existed for a moment and is removed again.
  const Result<bool> created = inner().write_new_file(path, bytes, permissions);
  if (!created || !*created) return created;
  (void)inner().remove_file(path);
  return tolvik::fail(*message);
}

Result<std::unique_ptr<FileLock>> FaultyFileSystem::write_new_locked_file(
    const Path& path, const std::string& bytes) {
  // The locked variant fails before anything is created.
  if (const std::optional<std::string> message = new_file_failure(path, bytes.size())) {
    return tolvik::fail(*message);
  }
  return inner().write_new_locked_file(path, bytes);
}

RenameOutcome FaultyFileSystem::rename(const Path& from, const Path& to) {
  // Counted against the destination path, so a name rule for renames matches the target's name.
  if (auto rule = step(FsOp::rename, to)) return {tolvik::fail(rule->message), rule->access_denied};
  return inner().rename(from, to);
}

RenameOutcome FaultyFileSystem::exchange(const Path& from, const Path& to) {
  // Returns before step(), so these attempts are neither counted nor matched by rules.
  if (exchange_unsupported_) return {tolvik::fail("Invalid argument"), false, true};
  if (auto rule = step(FsOp::rename, to)) return {tolvik::fail(rule->message), rule->access_denied};
  return inner().exchange(from, to);
}

// Counts each piece as one write against the shared space budget; close() counts a sync only when
// syncs_ is set, which only create_new_file does.
class FaultyFileSystem::Writer final : public FileWriter {
 public:
  Writer(FaultyFileSystem& fs, Path path, std::unique_ptr<FileWriter> inner, bool syncs)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)), syncs_(syncs) {}

  Status write(std::string_view bytes) override {
    if (auto rule = fs_.step(FsOp::write, path_)) return tolvik::fail(rule->message);
    if (fs_.space_left_) {
      // A piece larger than the space left fails whole: nothing is written and the budget is
      // unchanged.
      if (bytes.size() > *fs_.space_left_) return tolvik::fail("No space left on device");
      *fs_.space_left_ -= bytes.size();
    }
    return inner_->write(bytes);
  }
  Status close() override {
    if (auto rule = syncs_ ? fs_.step(FsOp::sync, path_) : std::nullopt)
      return tolvik::fail(rule->message);
    return inner_->close();
  }

 private:
  FaultyFileSystem& fs_;
  Path path_;
  std::unique_ptr<FileWriter> inner_;
  bool syncs_;
};

Result<std::unique_ptr<FileWriter>> FaultyFileSystem::create_file(const Path& path) {
  Result<std::unique_ptr<FileWriter>> inner = ForwardingFileSystem::create_file(path);
  // A failed inner creation is returned unchanged, without a wrapper.
  if (!inner) return inner;
  return std::unique_ptr<FileWriter>(
      std::make_unique<Writer>(*this, path, std::move(*inner), false));
}

Result<std::unique_ptr<FileWriter>> FaultyFileSystem::create_new_file(const Path& path,
                                                                      std::uint32_t permissions) {
  Result<std::unique_ptr<FileWriter>> inner =
      ForwardingFileSystem::create_new_file(path, permissions);
  if (!inner) return inner;
  return std::unique_ptr<FileWriter>(
      std::make_unique<Writer>(*this, path, std::move(*inner), true));
}

}  // namespace tolvik::testing
