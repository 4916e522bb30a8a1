/*
 * Reads and writes the store's files through a FileSystem. Every read goes through
 * read_file_capped, which checks the path and caps the size; data-file reads add a name check and
 * a look for the file's placeholder. A write is staged into a flushed temporary file beside the
 * target, then placed over it. That is a rename, or, where a writer passes what it last read, an
 * exchange whose displaced file is checked afterwards. write_file_atomically runs both halves and
 * then flushes the folder. Temporary names carry the process id and a process-wide counter, so
 * leftovers are recognised and swept once older than an hour.
 */
#include "store/files.hpp"

#include <atomic>
#include <chrono>
#include <system_error>

#include <date/date.h>

#include "store/paths.hpp"

namespace tolvik {
namespace {

// Eleven attempts with 100 ms between them give another program about one second to let go of the
// target before a denied rename is answered.
constexpr int kRenameAttempts = 11;
constexpr int kRenameWaitMs = 100;
// How many fresh temporary names stage_file tries before it gives up.
constexpr int kNameAttempts = 1000;
// One hour: a temporary file untouched for longer is removed by remove_stale_temporary_files.
constexpr std::int64_t kStaleTemporaryMs = 3'600'000;
constexpr std::string_view kTemporaryPrefix = ".tolvik-write-";

// Shared by every thread of the process; fetch_add hands each caller a distinct value, starting at
// 0.
std::atomic<std::uint64_t> write_counter{0};

}  // namespace

std::uint64_t next_write_counter() {
  return write_counter.fetch_add(1);
}

// The path check runs before the read, so an unsafe path never reaches read_file. read_file gets
// kReadCap and reads at most one byte more, which is how over_limit shows a file that grew past 8
// MiB after it was opened.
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

namespace {

// The name check runs first and its failure is answered unread. A present file, or any read error,
// is the answer; only an absent file leads to a look for its placeholder. An absent placeholder
// answers its own empty result, so both missing reads as no file.
Result<MaybeBytes> read_checked_data_file(FileSystem& fs, const Path& folder, std::string_view name,
                                          const Status& checked) {
  if (!checked) return checked.failure();
  Result<MaybeBytes> file = read_file_capped(fs, folder / std::string(name));
  if (!file || *file) return file;
  Result<MaybeBytes> placeholder = read_file_capped(fs, folder / placeholder_name(name));
  if (!placeholder || !*placeholder) return placeholder;
  return fail(std::string(kPlaceholderNotDownloaded));
}

}  // namespace

Result<MaybeBytes> read_data_file(FileSystem& fs, const Path& folder, std::string_view name) {
  return read_checked_data_file(fs, folder, name, check_file_name(name));
}

Result<MaybeBytes> read_listed_data_file(FileSystem& fs, const Path& folder,
                                         std::string_view raw_name) {
  return read_checked_data_file(fs, folder, raw_name, check_listed_name(raw_name));
}

Result<Path> stage_file(FileSystem& fs, const Path& target, const std::string& bytes,
                        std::optional<std::uint32_t> permissions) {
  if (Status safe = check_safe_path(fs, target); !safe) return safe.failure();
  const Path parent = target.parent_path();
  // A target with no folder part, such as "a.json", or one ending in a separator, has no folder to
  // stage in.
  if (parent.empty() || target.filename().empty()) return fail("Missing parent");
  // Without bits given, an existing regular target lends its own, so the replacement keeps its
  // mode; otherwise the new file gets the default.
  if (!permissions) {
    const Result<FileStatus> status = fs.file_status(target);
    if (!status) return status.failure();
    if (status->kind == EntryKind::regular) permissions = status->permissions;
  }
  // A taken name (a killed writer's leftover, a process id reused after a restart) only costs
  // the next counter.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Beside the target, in the same folder, so the later rename stays within that folder. For
    // process 4242 and counter 7 the name is ".tolvik-write-4242-7".
    const Path temporary =
        parent / (std::string(kTemporaryPrefix) + std::to_string(fs.process_id()) + "-" +
                  std::to_string(next_write_counter()));
    // False means the name was taken and the loop tries the next counter; an error ends staging at
    // once.
    const Result<bool> written = fs.write_new_file(temporary, bytes, permissions);
    if (!written) return written.failure();
    if (*written) return temporary;
  }
  // After 1000 taken names the answer is the system's text for an existing file.
  return fail(std::make_error_code(std::errc::file_exists).message());
}

namespace {

// After a swap the temporary name holds what was displaced. Only what the writer saw may go;
// anything else goes back.
Status settle_exchange(FileSystem& fs, const Path& temporary, const Path& target,
                       const Replacing& replacing) {
  // A failed read counts as a mismatch: the file is swapped back and the read's failure answered.
  const Result<MaybeBytes> displaced = read_file_capped(fs, temporary);
  if (displaced && *displaced == replacing.seen) {
    (void)fs.remove_file(temporary);
    return {};
  }
  // Swaps again, putting the displaced file back under the target's name and ours under the
  // temporary name.
  const RenameOutcome back = fs.exchange(temporary, target);
  // Both files stay where they are: the temporary file is not ours to remove.
  if (!back.status) return back.status;
  // When the temporary name is absent or unreadable after the swap back, it is left as it is.
  const Result<MaybeBytes> returned = read_file_capped(fs, temporary);
  if (returned && *returned && **returned == replacing.staged) {
    (void)fs.remove_file(temporary);
  } else if (returned && *returned) {
    // A third file replaced ours while it was in place: it is the newest and goes back too.
    (void)fs.rename(temporary, target);
  }
  if (!displaced) return displaced.failure();
  return fail(std::string(replacing.changed));
}

Status place(FileSystem& fs, const Path& temporary, const Path& target, const LastLook& last_look,
             const Replacing* replacing) {
  // Only a file that exists can be swapped.
  bool swap = replacing != nullptr && replacing->seen.has_value();
  RenameOutcome renamed;
  // Each attempt repeats every check, so a retry after a denied rename compares the target afresh.
  for (int attempt = 1;; ++attempt) {
    renamed.status = check_safe_path(fs, target);
    // Nothing slow between the last look and the rename.
    if (renamed.status && last_look) renamed.status = last_look();
    // The target is read again right before placing; it must match what the writer saw byte for
    // byte, with absent matching none.
    if (renamed.status && replacing) {
      const Result<MaybeBytes> current = read_file_capped(fs, target);
      if (!current) {
        renamed.status = current.failure();
      } else if (*current != replacing->seen) {
        renamed.status = fail(std::string(replacing->changed));
      }
    }
    if (!renamed.status) break;
    // After a successful exchange the outcome is settle_exchange's, and no retry follows.
    if (swap) {
      renamed = fs.exchange(temporary, target);
      if (renamed.status) return settle_exchange(fs, temporary, target, *replacing);
      // Where swapping is not possible, the rename stays: another writer's edit that lands
      // between the last look and the rename is lost.
      if (renamed.unsupported) {
        // From here on this call renames, in later attempts too.
        swap = false;
        renamed = fs.rename(temporary, target);
      }
    } else {
      renamed = fs.rename(temporary, target);
    }
    // Another program (a sync client, a scanner) may hold the target for a moment.
    if (renamed.status || !renamed.access_denied || attempt == kRenameAttempts) break;
    // With 11 attempts this sleeps at most ten times, about one second in all.
    fs.sleep_ms(kRenameWaitMs);
  }
  // On any failure, including a failed check, the staged file is removed; a successful exchange
  // never reaches this line.
  if (!renamed.status) (void)fs.remove_file(temporary);
  return renamed.status;
}

}  // namespace

Status put_in_place(FileSystem& fs, const Path& temporary, const Path& target,
                    const LastLook& last_look) {
  return place(fs, temporary, target, last_look, nullptr);
}

Status put_in_place(FileSystem& fs, const Path& temporary, const Path& target,
                    const Replacing& replacing) {
  return place(fs, temporary, target, nullptr, &replacing);
}

Status write_file_atomically(FileSystem& fs, const Path& target, const std::string& bytes) {
  const Result<Path> temporary = stage_file(fs, target, bytes);
  if (!temporary) return temporary.failure();
  // An empty LastLook, so only the path check runs before the rename.
  if (Status placed = put_in_place(fs, *temporary, target, nullptr); !placed) return placed;
  // The new name must reach the disk too, or a crash could bring the old file back.
  return fs.sync_folder(target.parent_path());
}

// ".tolvik-write-4242-7" and ".tolvik-write-0-0" pass; ".tolvik-write-042-7", ".tolvik-write-4242"
// and ".tolvik-write-4242-7x" do not.
bool is_temporary_name(std::string_view name) {
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  // Consumes the leading digits and answers whether they form a plain number: at least one digit,
  // and no leading zero unless the number is just "0".
  const auto number = [&name]() {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    const bool plain = digits > 0 && (digits == 1 || name[0] != '0');
    name.remove_prefix(digits);
    return plain;
  };
  if (!number() || name.empty() || name[0] != '-') return false;
  name.remove_prefix(1);
  return number() && name.empty();
}

void remove_stale_temporary_files(FileSystem& fs, const Path& folder, std::int64_t now_ms,
                                  const std::set<std::string>& kept) {
  // An unsafe folder or a failed listing ends the sweep silently.
  if (!check_safe_path(fs, folder)) return;
  const Result<std::vector<DirEntry>> entries = fs.list_folder(folder);
  if (!entries) return;
  for (const DirEntry& entry : *entries) {
    if (entry.kind != EntryKind::regular || !is_temporary_name(entry.raw_name) ||
        kept.count(entry.raw_name) > 0) {
      continue;
    }
    const Path path = folder / entry.raw_name;
    // The kind is checked again here, since the entry may have changed between the listing and
    // this look.
    const Result<FileStatus> status = fs.file_status(path);
    // Strictly older than one hour: a file modified exactly 3,600,000 ms before now_ms stays.
    if (status && status->kind == EntryKind::regular &&
        now_ms - status->modified_ms > kStaleTemporaryMs) {
      (void)fs.remove_file(path);
    }
  }
}

std::string format_rfc3339(std::int64_t instant_ms) {
  // floor rounds toward the past, so 1999 ms gives "1970-01-01T00:00:01Z" and -1 ms gives
  // "1969-12-31T23:59:59Z".
  const auto seconds = std::chrono::floor<std::chrono::seconds>(
      date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(instant_ms)));
  return date::format("%Y-%m-%dT%H:%M:%SZ", seconds);
}

}  // namespace tolvik
