/*
 * Implements the store's FileSystem interface with plain POSIX calls. It turns errno into failures
 * carrying the system's message, and answers expected codes such as a missing file, a name already
 * taken or a lock held elsewhere as ordinary outcomes rather than errors. Descriptor owns each
 * open descriptor, so early returns close it, and release hands it on to the lock and writer
 * objects. Opens refuse a final symlink and are closed on exec; new files are created exclusively
 * and removed again if a later step fails. real_file_system returns one function-local instance,
 * and system_store_env pairs it with the system zone and clock.
 */
#include "platform/posix/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>  // renameat2

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace tolvik {
namespace {

// Builds a failure from the system's message text for an error number; callers copy errno first
// wherever another call could overwrite it.
Failure errno_failure(int code) {
  return fail(std::system_category().message(code));
}

// Devices, FIFOs and sockets all count as other.
EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives up ownership; after this, the destructor closes nothing.
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports the result: a failed close can mean lost data.
  int close() {
    const int rc = ::close(fd_);
    // Set to -1 even when close fails, so that the destructor does not close the descriptor a
    // second time.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Loops because write may accept fewer bytes than asked. EINTR repeats the call, and any other
// error stops the loop, leaving the bytes already written in the file.
Status write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_failure(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The lock lives on the open file description; closing the descriptor lets it go.
class PosixFileLock final : public FileLock {
 public:
  // Takes a descriptor that already holds flock; destroying the lock closes the descriptor and so
  // releases the lock.
  explicit PosixFileLock(int fd) : fd_(fd) {}

 private:
  Descriptor fd_;
};

// Writes, then calls fsync, so success means the bytes were handed to the device as far as fsync
// ensures.
Status write_flushed(int fd, const std::string& bytes) {
  if (Status written = write_all(fd, bytes); !written) return written;
  if (::fsync(fd) != 0) return errno_failure(errno);
  return {};
}

// Gathers small pieces into one write call each 64 KiB.
class PosixFileWriter final : public FileWriter {
 public:
  explicit PosixFileWriter(int fd) : fd_(fd) {}

  // Example: three 30 KiB writes leave 30 KiB and then 60 KiB buffered, and the third makes 90
  // KiB, which goes out in one write; the buffer is flushed whole, not cut at 64 KiB.
  Status write(std::string_view bytes) override {
    buffer_.append(bytes);
    if (buffer_.size() < kChunk) return {};
    return flush();
  }

  // A close error is reported only if the flush succeeded, so the first failure wins. A second
  // call finds the descriptor at -1 and flushes only an empty buffer.
  Status close() override {
    Status flushed = flush();
    if (fd_.get() >= 0 && fd_.close() != 0 && flushed) flushed = errno_failure(errno);
    return flushed;
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;

  Status flush() {
    Status written = write_all(fd_.get(), buffer_);
    // Cleared even when the write failed, so those bytes are dropped rather than sent again by a
    // later flush.
    buffer_.clear();
    return written;
  }

  Descriptor fd_;
  std::string buffer_;
};

// A new file written straight through; its lock lives on the descriptor, which stays open after
// `close` has flushed it, until the writer is destroyed.
class LockedNewFileWriter final : public FileWriter {
 public:
  explicit LockedNewFileWriter(int fd) : fd_(fd) {}

  // No buffering: each piece goes straight to the descriptor.
  Status write(std::string_view bytes) override { return write_all(fd_.get(), bytes); }
  // Does not close the descriptor, so calling it again just syncs again.
  Status close() override {
    if (::fsync(fd_.get()) != 0) return errno_failure(errno);
    return {};
  }

 private:
  Descriptor fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  // Answers absent for a missing path, and refused for a final symlink, a non-regular file or one
  // whose size already exceeds limit. over_limit means the file grew past limit while it was being
  // read.
  Result<ReadOutcome> read_file(const Path& path, std::size_t limit) override {
    // O_NONBLOCK keeps a FIFO from hanging the open; O_NOFOLLOW refuses a final link.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
      const int code = errno;
      if (code == ENOENT) return ReadOutcome{ReadOutcome::Kind::absent, {}};
      if (code == ELOOP) return ReadOutcome{ReadOutcome::Kind::refused, {}};
      return errno_failure(code);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return errno_failure(errno);
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > limit) {
      return ReadOutcome{ReadOutcome::Kind::refused, {}};
    }
    // Room for one byte more than the file holds, so that growth since fstat shows.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
      // Example: limit 100 and fstat reports 10 bytes, so the buffer starts at 11. If the file
      // grew, the buffer becomes 22, 44, 88, then 101. A full 101-byte buffer breaks the loop, and
      // the result is over_limit.
      if (have == bytes.size()) {
        if (have > limit) break;
        bytes.resize(std::min(limit + 1, have * 2));
      }
      const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno_failure(errno);
      }
      // End of file ends the loop; the unused tail is cut off below.
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    if (have > limit) return ReadOutcome{ReadOutcome::Kind::over_limit, {}};
    return ReadOutcome{ReadOutcome::Kind::bytes, std::move(bytes)};
  }

  // lstat makes a symlink report itself rather than its target; a missing path is an answer, not
  // an error.
  Result<EntryKind> entry_kind(const Path& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return EntryKind::missing;
      return errno_failure(errno);
    }
    return kind_of(info.st_mode);
  }

  Result<FileStatus> file_status(const Path& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      // A missing path gives a default-constructed FileStatus.
      if (errno == ENOENT) return FileStatus{};
      return errno_failure(errno);
    }
    // Truncates to whole milliseconds: 5 s and 999,999,999 ns give 5999.
    const std::int64_t modified_ms =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    // Only the permission and special bits are kept, not the file type bits.
    return FileStatus{kind_of(info.st_mode), static_cast<std::uint32_t>(info.st_mode & 07777),
                      modified_ms};
  }

  Result<std::vector<DirEntry>> list_folder(const Path& folder) override {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return errno_failure(errno);
    std::vector<DirEntry> entries;
    for (;;) {
      // readdir returns null both at the end and on failure; clearing errno first is what tells
      // the two apart.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        const int code = errno;
        ::closedir(dir);
        if (code != 0) return errno_failure(code);
        return entries;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      DirEntry item{name, EntryKind::other};
      struct stat info {};
      // Looked up relative to the open folder without following links, so a link is listed as a
      // link.
      if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        item.kind = kind_of(info.st_mode);
      } else if (errno == ENOENT) {
        continue;  // gone since the listing saw it
      } else {
        const int code = errno;
        ::closedir(dir);
        return errno_failure(code);
      }
      entries.push_back(std::move(item));
    }
  }

  // Resolves every link and relative part; a missing component gives an empty optional, not an
  // error.
  Result<std::optional<Path>> real_path(const Path& path) override {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      if (errno == ENOENT) return std::optional<Path>();
      return errno_failure(errno);
    }
    Path found = resolved;
    std::free(resolved);
    return std::optional<Path>(std::move(found));
  }

  // Creates missing parents too; a folder that already exists is not an error.
  Status create_folders(const Path& folder) override {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(error.message());
    return {};
  }

  // True when this call made the folder, and false when the name already exists, whatever the
  // entry is; the mode is narrowed by the umask.
  Result<bool> create_folder(const Path& folder, std::uint32_t permissions) override {
    if (::mkdir(folder.c_str(), static_cast<mode_t>(permissions)) == 0) return true;
    if (errno == EEXIST) return false;
    return errno_failure(errno);
  }

  Result<bool> write_new_file(const Path& path, const std::string& bytes,
                              std::optional<std::uint32_t> permissions) override {
    // O_EXCL fails if any entry already has the name, so false means nothing was overwritten.
    Descriptor fd(::open(path.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST) return false;
      return errno_failure(errno);
    }
    // fchmod, unlike the mode of open, is not narrowed by the umask.
    Status written = permissions && ::fchmod(fd.get(), *permissions) != 0
                         ? Status(errno_failure(errno))
                         : write_flushed(fd.get(), bytes);
    // A failed close after a good write still counts as a failure.
    if (written && fd.close() != 0) written = errno_failure(errno);
    if (!written) {
      // The result of this close is ignored; the earlier failure is what gets reported.
      fd.close();
      ::unlink(path.c_str());  // we created it, so it is ours to remove
      return written.failure();
    }
    return true;
  }

  // Creates the file with mode 0600 and takes an exclusive flock before writing. It returns the
  // lock, which keeps the descriptor open. Unlike write_new_file, an existing name is an error
  // rather than false.
  Result<std::unique_ptr<FileLock>> write_new_locked_file(const Path& path,
                                                          const std::string& bytes) override {
    Descriptor fd(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd.get() < 0) return errno_failure(errno);
    Status written = ::flock(fd.get(), LOCK_EX) != 0 ? Status(errno_failure(errno))
                                                     : write_flushed(fd.get(), bytes);
    if (!written) {
      fd.close();
      ::unlink(path.c_str());
      return written.failure();
    }
    return std::unique_ptr<FileLock>(std::make_unique<PosixFileLock>(fd.release()));
  }

  // An empty lock means the file is missing, another holder has the lock, or the locked file no
  // longer has this name; only other failures are errors.
  Result<std::unique_ptr<FileLock>> try_lock_file(const Path& path) override {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
      if (errno == ENOENT) return std::unique_ptr<FileLock>();
      return errno_failure(errno);
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::unique_ptr<FileLock>();
      return errno_failure(errno);
    }
    // Its owner removes it before letting the lock go: a file that lost its name meanwhile is
    // done with.
    struct stat held {
    }, named{};
    if (::fstat(fd.get(), &held) != 0) return errno_failure(errno);
    // The inode and device of the locked file must match what the path names now; otherwise this
    // caller locked a file that is already gone.
    if (held.st_nlink == 0 || ::lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {
      return std::unique_ptr<FileLock>();
    }
    return std::unique_ptr<FileLock>(std::make_unique<PosixFileLock>(fd.release()));
  }

  // A failure also reports whether it was a permission refusal (EACCES or EPERM), kept apart from
  // other errors.
  RenameOutcome rename(const Path& from, const Path& to) override {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    const int code = errno;
    return {errno_failure(code), code == EACCES || code == EPERM};
  }

  // Swaps the two names atomically where RENAME_EXCHANGE is defined; elsewhere it always fails
  // with ENOSYS. The third value marks codes meaning the exchange itself is unsupported (EINVAL,
  // ENOSYS, EOPNOTSUPP).
  RenameOutcome exchange(const Path& from, const Path& to) override {
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return {};
    const int code = errno;
#else
    const int code = ENOSYS;
#endif
    return {errno_failure(code), code == EACCES || code == EPERM,
            code == EINVAL || code == ENOSYS || code == EOPNOTSUPP};
  }

  // An fsync on the folder's own descriptor makes changes to its entries, such as a rename or a
  // new file, durable.
  Status sync_folder(const Path& folder) override {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return errno_failure(errno);
    if (::fsync(fd.get()) != 0) return errno_failure(errno);
    return {};
  }

  Status remove_file(const Path& path) override {
    if (::unlink(path.c_str()) != 0) return errno_failure(errno);
    return {};
  }

  Status remove_folder(const Path& folder) override {
    if (::rmdir(folder.c_str()) != 0) return errno_failure(errno);
    return {};
  }

  // Creates a missing file with 0666 before the umask, or truncates an existing one; no lock is
  // taken.
  Result<std::unique_ptr<FileWriter>> create_file(const Path& path) override {
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return errno_failure(errno);
    return std::unique_ptr<FileWriter>(std::make_unique<PosixFileWriter>(fd));
  }

  Result<std::unique_ptr<FileWriter>> create_new_file(const Path& path,
                                                      std::uint32_t permissions) override {
    // Mode 0600 holds during creation, until fchmod sets the requested permissions. The exclusive
    // flock comes first, and if either step fails the file is removed.
    Descriptor fd(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd.get() < 0) return errno_failure(errno);
    if (::flock(fd.get(), LOCK_EX) != 0 || ::fchmod(fd.get(), permissions) != 0) {
      // Copied before close and unlink can overwrite errno.
      const int code = errno;
      fd.close();
      ::unlink(path.c_str());
      return errno_failure(code);
    }
    return std::unique_ptr<FileWriter>(std::make_unique<LockedNewFileWriter>(fd.release()));
  }

  // Reads in 256 KiB pieces and passes each one to take; a failure from take stops the reading and
  // is returned unchanged. O_NONBLOCK keeps a FIFO from blocking the open, and fstat turns away
  // anything that is not a regular file.
  Status read_file_pieces(const Path& path,
                          const std::function<Status(std::string_view)>& take) override {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return errno_failure(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return errno_failure(errno);
    if (!S_ISREG(info.st_mode)) return fail(path.string() + " is not a regular file.");
    std::string piece(256 * 1024, '\0');
    for (;;) {
      const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno_failure(errno);
      }
      if (n == 0) return {};
      if (Status taken = take(std::string_view(piece.data(), static_cast<std::size_t>(n))); !taken)
        return taken;
    }
  }

  std::int64_t process_id() const override { return static_cast<std::int64_t>(::getpid()); }

  void sleep_ms(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

}  // namespace

// Function-local static: built on first use and shared by every caller after that.
FileSystem& real_file_system() {
  static PosixFileSystem instance;
  return instance;
}

StoreEnv system_store_env() {
  return {real_file_system(), system_zone(), system_now_ms};
}

}  // namespace tolvik
