// TracedFileSystem: passes every call through and, while tracing, remembers the last path
// touched, so that a store that cannot open can say which file or folder stopped it.
#pragma once

#include <atomic>
#include <mutex>

#include "store/file_system.hpp"

namespace tolvik {

class TracedFileSystem : public FileSystem {
 public:
  explicit TracedFileSystem(FileSystem& inner) : inner_(inner) {}

  // The last path touched while tracing; empty when none was.
  Path last_path() const;
  // From now on calls only pass through.
  void stop_tracing() { tracing_ = false; }

  Result<ReadOutcome> read_file(const Path& path, std::size_t limit) override;
  Result<EntryKind> entry_kind(const Path& path) override;
  Result<FileStatus> file_status(const Path& path) override;
  Result<std::vector<DirEntry>> list_folder(const Path& folder) override;
  Status create_folders(const Path& folder) override;
  Result<bool> create_folder(const Path& folder) override;
  Result<bool> write_new_file(const Path& path, const std::string& bytes,
                              std::optional<std::uint32_t> permissions) override;
  Result<std::unique_ptr<FileLock>> write_new_locked_file(const Path& path,
                                                          const std::string& bytes) override;
  Result<std::unique_ptr<FileLock>> try_lock_file(const Path& path) override;
  RenameOutcome rename(const Path& from, const Path& to) override;
  Status sync_folder(const Path& folder) override;
  Status remove_file(const Path& path) override;
  Status remove_folder(const Path& folder) override;
  Result<std::unique_ptr<FileWriter>> create_file(const Path& path) override;
  std::int64_t process_id() const override { return inner_.process_id(); }
  void sleep_ms(int milliseconds) override { inner_.sleep_ms(milliseconds); }

 private:
  void touch(const Path& path);

  FileSystem& inner_;
  std::atomic<bool> tracing_{true};
  mutable std::mutex mutex_;
  Path last_;
};

}  // namespace tolvik
