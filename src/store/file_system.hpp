// FileSystem: the store's narrow view of the disk, with a real POSIX implementation and test fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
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

// A failed rename, with whether the system said access was denied (worth a retry).
struct RenameOutcome {
  Status status;
  bool access_denied = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads a regular file through one handle that never follows a link and never blocks on a
  // FIFO or device; reads at most limit + 1 bytes.
  virtual Result<ReadOutcome> read_file(const Path& path, std::size_t limit) = 0;
  // The entry's kind without following a link at the last component.
  virtual Result<EntryKind> entry_kind(const Path& path) = 0;
  virtual Result<std::vector<DirEntry>> list_folder(const Path& folder) = 0;
  // Creates the folder with its missing parents; an existing folder is fine.
  virtual Status create_folders(const Path& folder) = 0;
  // Creates one folder (not its parents); true when created, false when it already existed.
  virtual Result<bool> create_folder(const Path& folder) = 0;
  // Creates a file that must not exist yet, writes all bytes and flushes them to the disk.
  virtual Status write_new_file(const Path& path, const std::string& bytes) = 0;
  // Renames, replacing the target if it exists.
  virtual RenameOutcome rename(const Path& from, const Path& to) = 0;
  // Flushes a folder's entries (after a rename) to the disk.
  virtual Status sync_folder(const Path& folder) = 0;
  virtual Status remove_file(const Path& path) = 0;
  virtual std::int64_t process_id() const = 0;
  virtual void sleep_ms(int milliseconds) = 0;
};

}  // namespace tolvik
