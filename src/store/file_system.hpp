// FileSystem: the store's narrow view of the disk, with a real POSIX implementation and test fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/result.hpp"

namespace tolvik {

using Path = std::filesystem::path;

// What an entry is, read without following links.
enum class EntryKind { missing, regular, directory, symlink, other };

// One entry of a folder listing. The raw name is kept for access: a name need not be UTF-8.
struct DirEntry {
  std::string raw_name;
  EntryKind kind = EntryKind::other;
};

// The outcome of a guarded read.
struct ReadOutcome {
  enum class Kind {
    absent,      // no such file
    bytes,       // the whole file, at most the limit
    refused,     // not a regular file, or larger than the limit when opened
    over_limit,  // more than the limit arrived while reading
  };
  Kind kind = Kind::absent;
  std::string bytes;
};

// A failed rename, with whether the system said access was denied (worth a retry) or that this
// file system cannot rename that way.
struct RenameOutcome {
  Status status;
  bool access_denied = false;
  bool unsupported = false;
};

// What a file's entry says about it, read without following links.
struct FileStatus {
  EntryKind kind = EntryKind::missing;
  std::uint32_t permissions = 0;  // the permission bits, as chmod takes them
  std::int64_t modified_ms = 0;   // last change of the content, since the Unix epoch
};

// An exclusive advisory lock on a file, held for as long as this handle lives. Other programs
// are not kept from the file; they can only see that the lock is taken.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A file written piece by piece; what it buffers reaches the file by `close` at the latest.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual Status write(std::string_view bytes) = 0;
  virtual Status close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads a regular file through one handle that never follows a link and never blocks on a
  // FIFO or device; reads at most limit + 1 bytes.
  virtual Result<ReadOutcome> read_file(const Path& path, std::size_t limit) = 0;
  // The entry's kind without following a link at the last component.
  virtual Result<EntryKind> entry_kind(const Path& path) = 0;
  virtual Result<FileStatus> file_status(const Path& path) = 0;
  virtual Result<std::vector<DirEntry>> list_folder(const Path& folder) = 0;
  // The absolute path with every link in it resolved; none when it does not exist.
  virtual Result<std::optional<Path>> real_path(const Path& path) = 0;
  // Creates the folder with its missing parents; an existing folder is fine.
  virtual Status create_folders(const Path& folder) = 0;
  // Creates one folder (not its parents) with the permission bits given, narrowed by the umask
  // as for any new folder; true when created, false when it already existed.
  virtual Result<bool> create_folder(const Path& folder, std::uint32_t permissions) = 0;
  Result<bool> create_folder(const Path& folder) { return create_folder(folder, 0777); }
  // Creates a file that must not exist yet, writes all bytes and flushes them to the disk, with
  // the permission bits given (else the default for a new file). False, with nothing written,
  // when the name is already taken; a file that fails half way is removed again.
  virtual Result<bool> write_new_file(const Path& path, const std::string& bytes,
                                      std::optional<std::uint32_t> permissions) = 0;
  // As write_new_file, with the new file locked before its first byte; the lock stays while the
  // handle lives. Fails when the name is taken.
  virtual Result<std::unique_ptr<FileLock>> write_new_locked_file(const Path& path,
                                                                  const std::string& bytes) = 0;
  // Takes the lock of an existing file without waiting. None when another handle holds it or
  // the file is gone (or no longer has this name) by the time the lock is taken.
  virtual Result<std::unique_ptr<FileLock>> try_lock_file(const Path& path) = 0;
  // Renames, replacing the target if it exists.
  virtual RenameOutcome rename(const Path& from, const Path& to) = 0;
  // Swaps two existing entries in one step: each name then holds the other's file.
  virtual RenameOutcome exchange(const Path& from, const Path& to) = 0;
  // Flushes a folder's entries (after a rename) to the disk.
  virtual Status sync_folder(const Path& folder) = 0;
  virtual Status remove_file(const Path& path) = 0;
  // Removes a folder that is empty.
  virtual Status remove_folder(const Path& folder) = 0;
  // Creates a file, or empties an existing one, never following a link at the last component.
  virtual Result<std::unique_ptr<FileWriter>> create_file(const Path& path) = 0;
  // Creates a file that must not exist yet, with these permission bits, locked (as
  // try_lock_file sees it) until the writer is destroyed; `close` flushes it to the disk.
  virtual Result<std::unique_ptr<FileWriter>> create_new_file(const Path& path,
                                                              std::uint32_t permissions) = 0;
  // Reads a regular file piece by piece, never following a link; a failed `take` ends the read.
  virtual Status read_file_pieces(const Path& path,
                                  const std::function<Status(std::string_view)>& take) = 0;
  virtual std::int64_t process_id() const = 0;
  virtual void sleep_ms(int milliseconds) = 0;
};

}  // namespace tolvik
