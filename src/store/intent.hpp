// Commit intents: the record of a multi-file commit in progress, kept in the per-application
// directory (never in the synced data folder), so that a commit cut short by a crash can be
// finished or rolled back when the store opens next.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records/result.hpp"
#include "store/store_env.hpp"

namespace tolvik {

// The runtime context under which a recovery reports what it did.
inline constexpr std::string_view kCommitContext = "commit";

struct IntentFile {
  std::string name;
  std::string new_digest;                 // of the bytes the commit writes
  std::optional<std::string> old_digest;  // of the bytes replaced; none: the commit creates it
  std::string temporary{};                // the staged file beside it that holds the new bytes
};

struct Intent {
  Path folder;
  std::string backup;  // the named backup's folder name inside ".tolvik-backups"
  std::vector<IntentFile> files;
};

std::string intent_text(const Intent& intent);
// None when the text is not an intent written by intent_text, whole.
std::optional<Intent> parse_intent(std::string_view text);

// Where a store whose private folder this is keeps its intents.
Path intents_folder_of(const Path& private_folder);

// An intent on disk, locked for as long as this lives.
struct HeldIntent {
  Path path;
  std::unique_ptr<FileLock> lock;
};

// A commit whose files could not all be put back, by this program or at its start. Its intent
// stays locked, and nothing more is committed into its folder until it is finished: a later
// start would take the intent as the last word on those files and undo what came after it.
struct UnfinishedCommit {
  Intent intent;
  HeldIntent held;
};

// Where commits of several files record their intents, those this program has not finished
// (its own, and those it could not settle), those another program still held when this one last
// waited for them (not waited for again), and what settling told since it was last reported.
struct CommitIntents {
  Path folder;
  std::vector<UnfinishedCommit> unfinished{};
  std::vector<Path> unsettled{};
  std::vector<std::string> notes{};
};

// Writes, flushes and locks a new intent under a name of its own.
Result<HeldIntent> record_intent(FileSystem& fs, const Path& intents_folder, const Intent& intent);

// Removes the intent of a commit that is over, durably: a stale intent must not roll back
// later commits. The lock goes with it, unless this fails.
Status drop_intent(FileSystem& fs, HeldIntent& held);

// Before anything else goes into the folder: puts the files of every unfinished commit there
// back (or finishes it as recovery would) and drops its intent with its staged files, taking
// over first the intents of that folder on disk that no other program holds now, whenever they
// appeared. Answers whether a file was written; refused with the error that keeps a commit
// unfinished, or while another program holds one.
Result<bool> finish_unfinished_commits(FileSystem& fs, CommitIntents& intents, const Path& folder);

// Finishes or rolls back every intent that no running process holds, after waiting a few
// seconds for those that another program is still at, in whatever folder it names: those of a
// folder that cannot be read now stay on disk for it. Damaged ones are set aside untouched.
// Those it could not settle join the unfinished ones, locked; those it could not lock or read
// stay unsettled. Answers what the user should hear of it; empty when all went unnoticed.
std::string recover_intents(const StoreEnv& env, CommitIntents& intents);

// The names of the staged files that the intents on disk name: the only copy of a new text
// when the backup is lost, so never stale.
Result<std::set<std::string>> temporary_files_of_intents(FileSystem& fs,
                                                         const Path& intents_folder);

}  // namespace tolvik
