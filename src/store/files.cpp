#include "store/files.hpp"

#include <atomic>
#include <chrono>

#include <date/date.h>

#include "store/paths.hpp"

namespace tolvik {
namespace {

constexpr int kRenameAttempts = 11;
constexpr int kRenameWaitMs = 100;

std::atomic<std::uint64_t> write_counter{0};

}  // namespace

std::uint64_t next_write_counter() {
  return write_counter.fetch_add(1);
}

Result<MaybeBytes> read_file_capped(FileSystem& fs, const Path& path) {
  if (Status safe = check_safe_path(fs, path); !safe) return safe.failure();
  Result<ReadOutcome> read = fs.read_file(path, kReadCap);
  if (!read) return read.failure();
  switch (read->kind) {
    case ReadOutcome::Kind::absent:
      return MaybeBytes{};
    case ReadOutcome::Kind::refused:
      return fail(std::string(kNotRegularOrTooLarge));
    case ReadOutcome::Kind::over_limit:
      return fail(std::string(kGrewPastCap));
    case ReadOutcome::Kind::bytes:
      break;
  }
  return MaybeBytes(std::move(read->bytes));
}

Result<MaybeBytes> read_data_file(FileSystem& fs, const Path& folder, std::string_view name) {
  if (Status safe = check_file_name(name); !safe) return safe.failure();
  Result<MaybeBytes> file = read_file_capped(fs, folder / std::string(name));
  if (!file || *file) return file;
  Result<MaybeBytes> placeholder = read_file_capped(fs, folder / placeholder_name(name));
  if (!placeholder || !*placeholder) return placeholder;
  return fail(std::string(kPlaceholderNotDownloaded));
}

Status write_file_atomically(FileSystem& fs, const Path& target, const std::string& bytes) {
  if (Status safe = check_safe_path(fs, target); !safe) return safe;
  const Path parent = target.parent_path();
  if (parent.empty() || target.filename().empty()) return fail("Missing parent");
  const Path temporary = parent / (".tolvik-write-" + std::to_string(fs.process_id()) + "-" +
                                   std::to_string(next_write_counter()));
  // Created exclusively; the file system removes it again when writing or flushing fails.
  if (Status written = fs.write_new_file(temporary, bytes); !written) return written;
  if (Status safe = check_safe_path(fs, target); !safe) {
    (void)fs.remove_file(temporary);
    return safe;
  }
  RenameOutcome renamed;
  for (int attempt = 1;; ++attempt) {
    renamed = fs.rename(temporary, target);
    // Another program (a sync client, a scanner) may hold the target for a moment.
    if (renamed.status || !renamed.access_denied || attempt == kRenameAttempts) break;
    fs.sleep_ms(kRenameWaitMs);
  }
  if (!renamed.status) {
    (void)fs.remove_file(temporary);
    return renamed.status;
  }
  // The new name must reach the disk too, or a crash could bring the old file back.
  return fs.sync_folder(parent);
}

std::string format_rfc3339(std::int64_t instant_ms) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(
      date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(instant_ms)));
  return date::format("%Y-%m-%dT%H:%M:%SZ", seconds);
}

}  // namespace tolvik
