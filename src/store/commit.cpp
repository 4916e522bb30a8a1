#include "store/commit.hpp"

#include <optional>
#include <vector>

#include "store/digest.hpp"
#include "store/files.hpp"
#include "store/intent.hpp"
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

// Puts back what the scan read in the files this commit replaced, last first, and flushes the
// folder. A file that no longer holds exactly the bytes this commit wrote belongs to someone
// else now and is left alone. Stops at the first failure: every file stays whole either way, and
// the backups stay for recovery. True when every file is back.
bool restore_replaced(FileSystem& fs, const Path& folder, const FileTexts& read_texts,
                      const WriteSet& kept, const std::vector<std::string>& replaced) {
  for (auto name = replaced.rbegin(); name != replaced.rend(); ++name) {
    const Path path = folder / *name;
    const Result<MaybeBytes> current = read_file_capped(fs, path);
    if (!current) return false;
    if (!current->has_value() || **current != kept.at(*name)) continue;
    const auto read = read_texts.find(*name);
    // A file the commit created: removing it is the restore.
    const Status restored = read == read_texts.end()
                                ? fs.remove_file(path)
                                : write_file_atomically(fs, path, read->second);
    if (!restored) return false;
  }
  return fs.sync_folder(folder).ok();
}

}  // namespace

WriteSet changed_entries(const FileTexts& read_texts, const WriteSet& writes) {
  WriteSet kept;
  for (const auto& [name, text] : writes) {
    const auto read = read_texts.find(name);
    if (read == read_texts.end() || read->second != text) kept.emplace(name, text);
  }
  return kept;
}

Status commit_texts(const StoreEnv& env, const CommitTarget& target, const FileTexts& read_texts,
                    const WriteSet& writes, const EntryCheck& check) {
  const WriteSet kept = changed_entries(read_texts, writes);
  if (kept.empty()) return {};
  if (kept.size() >= 2 && !target.intents) return fail("No folder for commit intents");
  FileSystem& fs = env.fs;
  if (target.intents) {
    const Result<bool> put_back = finish_unfinished_commits(fs, *target.intents, target.folder);
    if (!put_back) return put_back.failure();
    // The texts read were of a set that is gone now; the change must be made again on what
    // is there. Nobody else wrote: the refusal names no writer.
    if (*put_back) return fail(std::string(kChangedBeforeWrite));
  }

  for (const auto& [name, text] : kept) {
    if (Status safe = check_file_name(name); !safe) return safe;
    if (check) {
      if (Status shaped = check(name, text); !shaped) return shaped;
    }
    const Result<bool> unchanged = unchanged_since_scan(fs, target.folder / name, read_texts, name);
    if (!unchanged) return unchanged.failure();
    if (!*unchanged) return fail(std::string(kChangedBeforeBackup));
  }

  if (Status backed = back_up_files(env, target.folder, target.real_data, target.backed_up);
      !backed) {
    return backed;
  }
  std::optional<Intent> intent;
  if (kept.size() >= 2) {
    std::vector<std::string> names;
    for (const auto& entry : kept) names.push_back(entry.first);
    const Result<Path> backup = back_up_named_files(env, target.folder, names);
    if (!backup) return backup.failure();
    intent = Intent{target.folder, backup->filename().string(), {}};
    for (const auto& [name, text] : kept) {
      const auto read = read_texts.find(name);
      intent->files.push_back(
          {name, sha256_hex(text),
           read == read_texts.end() ? std::nullopt : std::optional(sha256_hex(read->second))});
    }
  }

  // Every new text is written and flushed before the first rename, so that the renames, each
  // right after its last look, follow each other closely.
  std::vector<std::pair<std::string, Path>> staged;
  const auto drop_staged = [&](std::size_t from) {
    for (std::size_t i = from; i < staged.size(); ++i) (void)fs.remove_file(staged[i].second);
  };
  for (const auto& [name, text] : kept) {
    Result<Path> temporary = stage_file(fs, target.folder / name, text);
    if (!temporary) {
      drop_staged(0);
      return temporary.failure();
    }
    staged.emplace_back(name, std::move(*temporary));
    if (intent)
      intent->files[staged.size() - 1].temporary = staged.back().second.filename().string();
  }

  std::optional<HeldIntent> held;
  if (intent) {
    Result<HeldIntent> recorded = record_intent(fs, target.intents->folder, *intent);
    if (!recorded) {
      drop_staged(0);
      return recorded.failure();
    }
    held = std::move(*recorded);
  }

  std::vector<std::string> replaced;
  Status outcome;
  std::size_t next = 0;  // the first staged file not taken
  while (outcome && next < staged.size()) {
    const auto& [name, temporary] = staged[next++];
    const Path path = target.folder / name;
    const auto read = read_texts.find(name);
    const MaybeBytes seen = read == read_texts.end() ? MaybeBytes() : MaybeBytes(read->second);
    const Replacing replacing{seen, kept.at(name), kChangedBeforeWrite};
    if (target.own_writes) target.own_writes->record(path, kept.at(name));
    outcome = put_in_place(fs, temporary, path, replacing);
    if (outcome) replaced.push_back(name);
  }
  // The new names must reach the disk, or a crash could bring old files back.
  if (outcome) outcome = fs.sync_folder(target.folder);
  const bool settled = outcome || restore_replaced(fs, target.folder, read_texts, kept, replaced);
  if (held) {
    const Status dropped = settled ? drop_intent(fs, *held) : outcome;
    if (!dropped) {
      // Its staged files stay with it: they may yet finish it.
      target.intents->unfinished.push_back({std::move(*intent), std::move(*held)});
      return outcome ? dropped : outcome;
    }
  }
  drop_staged(next);
  return outcome;
}

}  // namespace tolvik
