// Guarded reads capped at 8 MiB, data-file reads that notice cloud placeholders, and writes
// through a flushed temporary file and a rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "records/result.hpp"
#include "store/file_system.hpp"

namespace tolvik {

inline constexpr std::size_t kReadCap = 8 * 1024 * 1024;

inline constexpr std::string_view kNotRegularOrTooLarge =
    "Not a regular file or file exceeds 8 MiB";
inline constexpr std::string_view kGrewPastCap = "File exceeds 8 MiB";
inline constexpr std::string_view kPlaceholderNotDownloaded =
    "iCloud placeholder is not downloaded; choose Keep Downloaded and retry";

// A file's bytes, or none when it does not exist.
using MaybeBytes = std::optional<std::string>;

Result<MaybeBytes> read_file_capped(FileSystem& fs, const Path& path);

// Reads a data file by name; a file present only as its placeholder is an error.
Result<MaybeBytes> read_data_file(FileSystem& fs, const Path& folder, std::string_view name);

// As read_data_file, for a raw name from a listing of the folder (check_listed_name).
Result<MaybeBytes> read_listed_data_file(FileSystem& fs, const Path& folder,
                                         std::string_view raw_name);

// Writes through a flushed temporary file renamed over the target, then flushes the folder.
Status write_file_atomically(FileSystem& fs, const Path& target, const std::string& bytes);

// The two halves of an atomic write, for callers that must look at the target between them.
// stage_file writes and flushes a new temporary file beside the target, with the permission bits
// given, else the target's when it exists; answers the temporary path.
Result<Path> stage_file(FileSystem& fs, const Path& target, const std::string& bytes,
                        std::optional<std::uint32_t> permissions = std::nullopt);

// Runs right before each attempt to rename; a failure stops the rename.
using LastLook = std::function<Status()>;

// Renames a staged file over its target, retrying while access is denied; the folder is not
// flushed. The temporary file is removed when this fails.
Status put_in_place(FileSystem& fs, const Path& temporary, const Path& target,
                    const LastLook& last_look);

// For a writer that must not replace what it has not seen: the target as it last read it (none
// when absent), the bytes it staged, and its answer when the target holds anything else.
struct Replacing {
  const MaybeBytes& seen;
  const std::string& staged;
  std::string_view changed;
};

// As put_in_place, with the target compared right before the rename. Where the file system can
// swap two files, the swap takes the place of the rename and what it displaced is compared too:
// another writer's file that slipped in goes back in place and the write is refused.
Status put_in_place(FileSystem& fs, const Path& temporary, const Path& target,
                    const Replacing& replacing);

// ".tolvik-write-{pid}-{counter}", both in decimal without leading zeros.
bool is_temporary_name(std::string_view name);

// Removes the temporary files of this program in the folder that were last written more than
// an hour ago, left by a writer that was killed, except the names kept. Best effort; failures
// are ignored.
void remove_stale_temporary_files(FileSystem& fs, const Path& folder, std::int64_t now_ms,
                                  const std::set<std::string>& kept);

// The next value of the process-wide counter that keeps temporary and backup names apart.
std::uint64_t next_write_counter();

// The instant in UTC, whole seconds, "YYYY-MM-DDTHH:MM:SSZ".
std::string format_rfc3339(std::int64_t instant_ms);

}  // namespace tolvik
