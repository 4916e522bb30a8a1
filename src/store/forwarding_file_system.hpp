// ForwardingFileSystem: passes every call on to another file system, with one hook before each,
// so that a wrapper overrides only what it changes.
#pragma once

#include "store/file_system.hpp"

namespace tolvik {

// The calls of FileSystem that take a path (a rename or an exchange names its target).
enum class FileCall {
  read_file,
  entry_kind,
  file_status,
  list_folder,
  real_path,
  create_folders,
  create_folder,
  write_new_file,
  write_new_locked_file,
  try_lock_file,
  rename,
  exchange,
  sync_folder,
  remove_file,
  remove_folder,
  create_file,
  create_new_file,
  read_file_pieces
};

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  Result<ReadOutcome> read_file(const Path& path, std::size_t limit) override;
  Result<EntryKind> entry_kind(const Path& path) override;
  Result<FileStatus> file_status(const Path& path) override;
  Result<std::vector<DirEntry>> list_folder(const Path& folder) override;
  Result<std::optional<Path>> real_path(const Path& path) override;
  Status create_folders(const Path& folder) override;
  using FileSystem::create_folder;
  Result<bool> create_folder(const Path& folder, std::uint32_t permissions) override;
  Result<bool> write_new_file(const Path& path, const std::string& bytes,
                              std::optional<std::uint32_t> permissions) override;
  Result<std::unique_ptr<FileLock>> write_new_locked_file(const Path& path,
                                                          const std::string& bytes) override;
  Result<std::unique_ptr<FileLock>> try_lock_file(const Path& path) override;
  RenameOutcome rename(const Path& from, const Path& to) override;
  RenameOutcome exchange(const Path& from, const Path& to) override;
  Status sync_folder(const Path& folder) override;
  Status remove_file(const Path& path) override;
  Status remove_folder(const Path& folder) override;
  Result<std::unique_ptr<FileWriter>> create_file(const Path& path) override;
  Result<std::unique_ptr<FileWriter>> create_new_file(const Path& path,
                                                      std::uint32_t permissions) override;
  Status read_file_pieces(const Path& path,
                          const std::function<Status(std::string_view)>& take) override;
  std::int64_t process_id() const override { return inner_.process_id(); }
  void sleep_ms(int milliseconds) override { inner_.sleep_ms(milliseconds); }

 protected:
  // Runs before a call is passed on; a failure is answered instead of passing it on.
  virtual Status before_call(FileCall call, const Path& path);

  FileSystem& inner() { return inner_; }

 private:
  template <class Forward>
  auto pass(FileCall call, const Path& path, Forward forward) -> decltype(forward()) {
    if (Status checked = before_call(call, path); !checked) return checked.failure();
    return forward();
  }

  FileSystem& inner_;
};

}  // namespace tolvik
