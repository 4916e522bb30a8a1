#include "store/commit.hpp"

#include <optional>
#include <vector>

#include "store/files.hpp"
#include "store/paths.hpp"

namespace tolvik {
namespace {

// Whether the file on disk still holds what the scan read (absent then and now counts).
Result<bool> unchanged_since_scan(FileSystem& fs, const Path& path, const FileTexts& read_texts,
                                  const std::string& name) {
  const Result<MaybeBytes> current = read_file_capped(fs, path);
  if (!current) return current.failure();
  const auto read = read_texts.find(name);
  if (read == read_texts.end()) return !current->has_value();
  return current->has_value() && **current == read->second;
}

// Puts back the files this commit replaced. A file that no longer holds exactly the bytes this
// commit wrote belongs to someone else now and is left alone. Stops at the first failure: every
// file stays whole either way, and the backups stay for recovery by hand.
void restore_replaced(FileSystem& fs, const Path& folder, const Path& backup,
                      const FileTexts& read_texts, const WriteSet& kept,
                      const std::vector<std::string>& replaced) {
  for (auto name = replaced.rbegin(); name != replaced.rend(); ++name) {
    const Path path = folder / *name;
    const Result<MaybeBytes> current = read_file_capped(fs, path);
    if (!current) return;
    if (!current->has_value() || **current != kept.at(*name)) continue;
    if (read_texts.count(*name) == 0) {
      // The commit created it; removing it is the restore.
      if (!fs.remove_file(path)) return;
      continue;
    }
    const Result<MaybeBytes> original = read_file_capped(fs, backup / *name);
    if (!original || !original->has_value()) return;
    if (!write_file_atomically(fs, path, **original)) return;
  }
}

}  // namespace

Status commit_texts(const StoreEnv& env, const CommitTarget& target, const FileTexts& read_texts,
                    const WriteSet& writes, const EntryCheck& check) {
  WriteSet kept;
  for (const auto& [name, text] : writes) {
    const auto read = read_texts.find(name);
    if (read == read_texts.end() || read->second != text) kept.emplace(name, text);
  }
  if (kept.empty()) return {};

  for (const auto& [name, text] : kept) {
    if (Status safe = check_file_name(name); !safe) return safe;
    if (check) {
      if (Status shaped = check(name, text); !shaped) return shaped;
    }
    const Result<bool> unchanged =
        unchanged_since_scan(env.fs, target.folder / name, read_texts, name);
    if (!unchanged) return unchanged.failure();
    if (!*unchanged) return fail(std::string(kChangedBeforeBackup));
  }

  if (Status backed = back_up_files(env, target.folder, target.real_data, target.backed_up);
      !backed) {
    return backed;
  }
  std::optional<Path> named_backup;
  if (kept.size() >= 2) {
    std::vector<std::string> names;
    for (const auto& entry : kept) names.push_back(entry.first);
    Result<Path> backup = back_up_named_files(env, target.folder, names);
    if (!backup) return backup.failure();
    named_backup = *backup;
  }

  // Files this commit may have replaced, the one that failed included (its folder sync may have
  // failed after the rename).
  std::vector<std::string> touched;
  for (const auto& [name, text] : kept) {
    const Path path = target.folder / name;
    Status written;
    const Result<bool> unchanged = unchanged_since_scan(env.fs, path, read_texts, name);
    if (!unchanged) {
      written = unchanged.failure();
    } else if (!*unchanged) {
      written = fail(std::string(kChangedBeforeWrite));
    } else {
      touched.push_back(name);
      written = write_file_atomically(env.fs, path, text);
    }
    if (!written) {
      if (named_backup) {
        restore_replaced(env.fs, target.folder, *named_backup, read_texts, kept, touched);
      }
      return written;
    }
  }
  return {};
}

}  // namespace tolvik
