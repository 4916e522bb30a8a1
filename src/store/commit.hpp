// Committing changed files together: change detection against the texts a scan read, backups,
// atomic replacement, and undoing this commit's own writes when a later one fails.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "records/result.hpp"
#include "store/backup.hpp"
#include "store/intent.hpp"
#include "store/own_writes.hpp"
#include "store/store_env.hpp"

namespace tolvik {

inline constexpr std::string_view kChangedBeforeBackup =
    "File changed during mutation; retry to include the phone edit";
inline constexpr std::string_view kChangedBeforeWrite = "File changed during mutation; retry";

// File name to the exact text a scan read from it; a missing name means the file was absent.
using FileTexts = std::map<std::string, std::string>;
// File name to the complete new text.
using WriteSet = std::map<std::string, std::string>;

// Checks one new text before anything is read or written (the document's shape).
using EntryCheck = std::function<Status(const std::string& name, const std::string& text)>;

// Where a commit writes, how its full backup is taken, and where a commit of several files
// records its intent (outside the data folder).
struct CommitTarget {
  Path folder;
  bool real_data = false;
  BackedUpFolders& backed_up;
  CommitIntents* intents = nullptr;
  // Told each text before its rename, when the caller tells the runtime thread of the commit
  // itself: the watcher then need not read the folder again for it.
  OwnWrites* own_writes = nullptr;
};

// The entries whose text differs from the text read (or that were not read at all).
WriteSet changed_entries(const FileTexts& read_texts, const WriteSet& writes);

// Writes every entry whose text differs from the text read, or nothing at all when a file
// changed on disk since it was read; each file is compared one last time right before its
// rename. A failure after some files were replaced puts back the texts read, except in a file
// that another writer has changed since. A commit of several files holds a locked intent from
// before its first rename until its end, so that a crash in between is rolled back at the next
// open; when its files cannot be put back, the intent stays unfinished and every later commit
// into that folder first tries again, refused while that fails (and once more when it put files
// back, as the texts read are gone). So is one that another program left in the folder.
Status commit_texts(const StoreEnv& env, const CommitTarget& target, const FileTexts& read_texts,
                    const WriteSet& writes, const EntryCheck& check);

}  // namespace tolvik
