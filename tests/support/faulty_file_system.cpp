#include "support/faulty_file_system.hpp"

namespace tolvik::testing {

void FaultyFileSystem::fail(FsOp op, int nth, std::string message, std::string name, int times,
                            bool access_denied) {
  rules_.push_back({op, std::move(name), nth, times, std::move(message), access_denied, nullptr});
}

void FaultyFileSystem::before(FsOp op, int nth, std::function<void()> action, std::string name) {
  rules_.push_back({op, std::move(name), nth, 1, {}, false, std::move(action)});
}

int FaultyFileSystem::calls(FsOp op) const {
  const auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

std::optional<FaultyFileSystem::Rule> FaultyFileSystem::step(FsOp op, const Path& path) {
  const std::string name = path.filename().string();
  const int overall = ++calls_[op];
  const int named = ++calls_by_name_[{op, name}];
  const int by_path = ++calls_by_name_[{op, path.string()}];
  std::optional<Rule> failure;
  for (const Rule& rule : rules_) {
    const bool whole_path = rule.name.find('/') != std::string::npos;
    if (rule.op != op || (!rule.name.empty() && rule.name != (whole_path ? path.string() : name))) {
      continue;
    }
    const int count = rule.name.empty() ? overall : whole_path ? by_path : named;
    if (count < rule.nth || count >= rule.nth + rule.times) continue;
    if (rule.action) {
      rule.action();
    } else if (!failure) {
      failure = rule;
    }
  }
  return failure;
}

Result<ReadOutcome> FaultyFileSystem::read_file(const Path& path, std::size_t limit) {
  if (auto rule = step(FsOp::read, path)) return tolvik::fail(rule->message);
  return inner_.read_file(path, limit);
}

Result<EntryKind> FaultyFileSystem::entry_kind(const Path& path) {
  if (auto rule = step(FsOp::kind, path)) return tolvik::fail(rule->message);
  return inner_.entry_kind(path);
}

Result<FileStatus> FaultyFileSystem::file_status(const Path& path) {
  if (auto rule = step(FsOp::stat, path)) return tolvik::fail(rule->message);
  return inner_.file_status(path);
}

Result<std::vector<DirEntry>> FaultyFileSystem::list_folder(const Path& folder) {
  if (auto rule = step(FsOp::list, folder)) return tolvik::fail(rule->message);
  return inner_.list_folder(folder);
}

Status FaultyFileSystem::create_folders(const Path& folder) {
  if (auto rule = step(FsOp::create_folder, folder)) return tolvik::fail(rule->message);
  return inner_.create_folders(folder);
}

Result<bool> FaultyFileSystem::create_folder(const Path& folder) {
  if (auto rule = step(FsOp::create_folder, folder)) return tolvik::fail(rule->message);
  return inner_.create_folder(folder);
}

std::optional<std::string> FaultyFileSystem::new_file_failure(const Path& path, std::size_t size) {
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
  if (!message) return inner_.write_new_file(path, bytes, permissions);
  // As the real one does: the file existed for a moment and is removed again.
  const Result<bool> created = inner_.write_new_file(path, bytes, permissions);
  if (!created || !*created) return created;
  (void)inner_.remove_file(path);
  return tolvik::fail(*message);
}

Result<std::unique_ptr<FileLock>> FaultyFileSystem::write_new_locked_file(
    const Path& path, const std::string& bytes) {
  if (const std::optional<std::string> message = new_file_failure(path, bytes.size())) {
    return tolvik::fail(*message);
  }
  return inner_.write_new_locked_file(path, bytes);
}

Result<std::unique_ptr<FileLock>> FaultyFileSystem::try_lock_file(const Path& path) {
  if (auto rule = step(FsOp::lock, path)) return tolvik::fail(rule->message);
  return inner_.try_lock_file(path);
}

RenameOutcome FaultyFileSystem::rename(const Path& from, const Path& to) {
  if (auto rule = step(FsOp::rename, to)) return {tolvik::fail(rule->message), rule->access_denied};
  return inner_.rename(from, to);
}

Status FaultyFileSystem::sync_folder(const Path& folder) {
  if (auto rule = step(FsOp::sync_folder, folder)) return tolvik::fail(rule->message);
  return inner_.sync_folder(folder);
}

Status FaultyFileSystem::remove_file(const Path& path) {
  if (auto rule = step(FsOp::remove, path)) return tolvik::fail(rule->message);
  return inner_.remove_file(path);
}

Status FaultyFileSystem::remove_folder(const Path& folder) {
  if (auto rule = step(FsOp::remove, folder)) return tolvik::fail(rule->message);
  return inner_.remove_folder(folder);
}

class FaultyFileSystem::Writer final : public FileWriter {
 public:
  Writer(FaultyFileSystem& fs, Path path, std::unique_ptr<FileWriter> inner)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)) {}

  Status write(std::string_view bytes) override {
    if (auto rule = fs_.step(FsOp::write, path_)) return tolvik::fail(rule->message);
    if (fs_.space_left_) {
      if (bytes.size() > *fs_.space_left_) return tolvik::fail("No space left on device");
      *fs_.space_left_ -= bytes.size();
    }
    return inner_->write(bytes);
  }
  Status close() override { return inner_->close(); }

 private:
  FaultyFileSystem& fs_;
  Path path_;
  std::unique_ptr<FileWriter> inner_;
};

Result<std::unique_ptr<FileWriter>> FaultyFileSystem::create_file(const Path& path) {
  if (auto rule = step(FsOp::create_file, path)) return tolvik::fail(rule->message);
  Result<std::unique_ptr<FileWriter>> inner = inner_.create_file(path);
  if (!inner) return inner;
  return std::unique_ptr<FileWriter>(std::make_unique<Writer>(*this, path, std::move(*inner)));
}

}  // namespace tolvik::testing
