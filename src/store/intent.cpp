#include "store/intent.hpp"

#include <algorithm>
#include <set>

#include "store/digest.hpp"
#include "store/files.hpp"
#include "store/paths.hpp"

namespace tolvik {
namespace {

constexpr std::string_view kHeader = "tolvik commit intent 1";
constexpr std::string_view kIntentSuffix = ".intent";
constexpr std::string_view kWritingSuffix = ".writing";
constexpr std::string_view kSetAsideSuffix = ".set-aside";
constexpr std::string_view kCreated = "created";
constexpr std::int64_t kStaleMs = 3'600'000;
constexpr int kLockWaitMs = 50;
constexpr int kLockWaits = 100;  // five seconds in all

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Paths and names may hold any byte but "/" and NUL: every byte that is not plainly printable,
// and "%" itself, is written as "%XX", so that a line splits at its blanks.
std::string encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && byte != '%') {
      text.push_back(c);
    } else {
      text += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return text;
}

std::optional<std::string> decode(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = digit(text[i + 1]), low = digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

bool is_digest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    words.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return words;
}

Result<std::string> digest_of_file(FileSystem& fs, const Path& path) {
  const Result<MaybeBytes> bytes = read_file_capped(fs, path);
  if (!bytes) return bytes.failure();
  if (!*bytes) return std::string();
  return sha256_hex(**bytes);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + lossy_utf8(name);
  return text;
}

// How an interrupted commit was settled.
enum class Way {
  finished,        // every file already held its new text
  rolled_back,     // from the named backup
  rolled_forward,  // from the staged files, the backup being gone or replaced
};

struct Settled {
  Way way = Way::rolled_back;
  std::vector<std::string> written, changed_since, failed;
  std::string failure;
  std::string unflushed;  // why the folder could not be flushed
  bool whole() const { return failed.empty() && unflushed.empty(); }
  std::string error() const { return failure.empty() ? unflushed : failure; }
};

// Where a file of an intent stands now.
enum class Stand { old_text, new_text, other };

Result<Stand> stand_of(FileSystem& fs, const Intent& intent, const IntentFile& file) {
  const Result<std::string> current = digest_of_file(fs, intent.folder / file.name);
  if (!current) return current.failure();
  if (*current == file.new_digest) return Stand::new_text;
  const bool untouched = file.old_digest ? *current == *file.old_digest : current->empty();
  return untouched ? Stand::old_text : Stand::other;
}

bool stands_at(const Result<Stand>& stand, Stand expected) {
  return stand && *stand == expected;
}

// The bytes a file holds when they have the digest; none otherwise.
std::optional<std::string> bytes_with_digest(FileSystem& fs, const Path& path,
                                             const std::string& digest) {
  Result<MaybeBytes> bytes = read_file_capped(fs, path);
  if (!bytes || !*bytes || sha256_hex(**bytes) != digest) return std::nullopt;
  return std::move(**bytes);
}

// Whether every file still old has its new text staged, whole.
bool staged_whole(FileSystem& fs, const Intent& intent, const std::vector<Result<Stand>>& stands) {
  for (std::size_t i = 0; i < intent.files.size(); ++i) {
    const IntentFile& file = intent.files[i];
    if (!stands_at(stands[i], Stand::old_text)) continue;
    if (!is_temporary_name(file.temporary) ||
        !bytes_with_digest(fs, intent.folder / file.temporary, file.new_digest)) {
      return false;
    }
  }
  return true;
}

// Brings the files of an interrupted commit to one side: back to the named backup, or, when
// that is gone or replaced, forward to the staged new texts. A file that holds neither its old
// nor its new text is someone else's since and is left alone. The folder is flushed at the
// end, so that the intent is forgotten only once what it guarded is on the disk.
Settled settle(FileSystem& fs, const Intent& intent) {
  Settled done;
  const auto note = [&done](const std::string& name, const Status& status) {
    if (status) {
      done.written.push_back(name);
    } else {
      done.failed.push_back(name);
      if (done.failure.empty()) done.failure = status.error();
    }
  };
  std::vector<Result<Stand>> stands;
  bool all_new = true;
  for (const IntentFile& file : intent.files) {
    stands.push_back(stand_of(fs, intent, file));
    all_new = all_new && stands_at(stands.back(), Stand::new_text);
  }
  const Path backup = intent.folder / std::string(kBackupRoot) / intent.backup;
  std::vector<std::optional<std::string>> originals;
  bool backup_whole = true;
  for (std::size_t i = 0; i < intent.files.size(); ++i) {
    const IntentFile& file = intent.files[i];
    const bool needed = stands_at(stands[i], Stand::new_text) && file.old_digest;
    originals.push_back(needed ? bytes_with_digest(fs, backup / file.name, *file.old_digest)
                               : std::nullopt);
    backup_whole = backup_whole && !(needed && !originals.back());
  }
  if (all_new) {
    done.way = Way::finished;
  } else if (!backup_whole && staged_whole(fs, intent, stands)) {
    done.way = Way::rolled_forward;
  }
  for (std::size_t i = 0; i < intent.files.size(); ++i) {
    const IntentFile& file = intent.files[i];
    const Path path = intent.folder / file.name;
    if (!stands[i]) {
      note(file.name, stands[i].failure());
    } else if (*stands[i] == Stand::other) {
      done.changed_since.push_back(file.name);
    } else if (done.way == Way::rolled_forward && *stands[i] == Stand::old_text) {
      note(file.name, put_in_place(fs, intent.folder / file.temporary, path, [&]() -> Status {
             if (!stands_at(stand_of(fs, intent, file), Stand::old_text)) {
               return fail(lossy_utf8(file.name) + " changed meanwhile");
             }
             return {};
           }));
    } else if (done.way == Way::rolled_back && *stands[i] == Stand::new_text) {
      if (!file.old_digest) {
        note(file.name, fs.remove_file(path));
      } else if (!originals[i]) {
        note(file.name, fail("The backup of " + lossy_utf8(file.name) + " is missing or damaged"));
      } else {
        note(file.name, write_file_atomically(fs, path, *originals[i]));
      }
    }
  }
  if (Status synced = fs.sync_folder(intent.folder); !synced) done.unflushed = synced.error();
  return done;
}

std::string settled_note(const Intent& intent, const Settled& done) {
  if (done.written.empty() && done.changed_since.empty() && done.whole()) return {};
  const std::string backup = std::string(kBackupRoot) + "/" + lossy_utf8(intent.backup);
  std::string note = "An interrupted commit in " + lossy_utf8(intent.folder.native());
  switch (done.way) {
    case Way::finished:
      note += " was finished";
      break;
    case Way::rolled_back:
      note += " was rolled back";
      if (!done.written.empty()) note += "; restored " + joined(done.written) + " from " + backup;
      break;
    case Way::rolled_forward:
      note +=
          " was finished from its staged files, as its backup " + backup + " is missing or damaged";
      if (!done.written.empty()) note += "; wrote " + joined(done.written);
      break;
  }
  if (!done.changed_since.empty()) {
    note += "; left alone, changed since by another writer: " + joined(done.changed_since);
  }
  if (!done.failed.empty()) {
    const std::string verb = done.way == Way::rolled_forward ? "write " : "restore ";
    note += "; could not " + verb + joined(done.failed) + ": " + done.failure;
  }
  if (!done.unflushed.empty()) note += "; the folder could not be flushed: " + done.unflushed;
  return note;
}

// Takes the lock of a commit record, waiting while another program holds it: a commit or a
// recovery in progress there, whose files must not be read half way. The waits are shared by
// all records of one recovery. None when it stays held or the record is gone.
Result<std::unique_ptr<FileLock>> lock_when_free(FileSystem& fs, const Path& path,
                                                 int& waits_left) {
  for (;;) {
    Result<std::unique_ptr<FileLock>> lock = fs.try_lock_file(path);
    if (!lock || *lock || waits_left == 0) return lock;
    const Result<EntryKind> kind = fs.entry_kind(path);
    if (!kind || *kind == EntryKind::missing) return lock;
    fs.sleep_ms(kLockWaitMs);
    --waits_left;
  }
}

// Whether the folder is there to be settled now: a drive that is not mounted is not.
bool readable_folder(FileSystem& fs, const Path& folder) {
  if (!check_safe_path(fs, folder)) return false;
  const Result<EntryKind> kind = fs.entry_kind(folder);
  return kind && *kind == EntryKind::directory;
}

void set_aside(FileSystem& fs, const Path& path, std::vector<std::string>& notes,
               const std::string& why) {
  const Path aside = path.parent_path() / (path.filename().string() + std::string(kSetAsideSuffix));
  if (RenameOutcome moved = fs.rename(path, aside); !moved.status) {
    notes.push_back(why + " could not be set aside: " + moved.status.error());
    return;
  }
  notes.push_back(why + " was set aside as " + lossy_utf8(aside.string()));
}

}  // namespace

std::string intent_text(const Intent& intent) {
  std::string text = std::string(kHeader) + "\n";
  text += "folder " + encode(intent.folder.native()) + "\n";
  text += "backup " + encode(intent.backup) + "\n";
  for (const IntentFile& file : intent.files) {
    text += "file " + file.new_digest + " " +
            (file.old_digest ? *file.old_digest : std::string(kCreated)) + " " + encode(file.name) +
            (file.temporary.empty() ? "" : " " + encode(file.temporary)) + "\n";
  }
  return text + "check " + sha256_hex(text) + "\n";
}

std::optional<Intent> parse_intent(std::string_view text) {
  const std::size_t check = text.rfind("check ");
  if (check == std::string_view::npos ||
      text.substr(check) != "check " + sha256_hex(text.substr(0, check)) + "\n") {
    return std::nullopt;
  }
  std::vector<std::string_view> lines;
  for (std::string_view rest = text.substr(0, check); !rest.empty();) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  if (lines.size() < 4 || lines[0] != kHeader) return std::nullopt;
  const std::vector<std::string_view> folder = split(lines[1]), backup = split(lines[2]);
  if (folder.size() != 2 || folder[0] != "folder" || backup.size() != 2 || backup[0] != "backup") {
    return std::nullopt;
  }
  Intent intent;
  const std::optional<std::string> folder_text = decode(folder[1]);
  const std::optional<std::string> backup_text = decode(backup[1]);
  if (!folder_text || !backup_text) return std::nullopt;
  intent.folder = *folder_text;
  intent.backup = *backup_text;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const std::vector<std::string_view> words = split(lines[i]);
    // An intent written before staged files were named has no fifth word.
    if (words.size() < 4 || words.size() > 5 || words[0] != "file" || !is_digest(words[1]) ||
        !(is_digest(words[2]) || words[2] == kCreated)) {
      return std::nullopt;
    }
    const std::optional<std::string> name = decode(words[3]);
    const std::optional<std::string> temporary =
        words.size() == 5 ? decode(words[4]) : std::optional<std::string>("");
    if (!name || !temporary || (words.size() == 5 && temporary->empty())) return std::nullopt;
    IntentFile file{*name, std::string(words[1]), std::nullopt, *temporary};
    if (words[2] != kCreated) file.old_digest = std::string(words[2]);
    intent.files.push_back(std::move(file));
  }
  return intent;
}

Path intents_folder_of(const Path& private_folder) {
  return folder_components(private_folder).parent_path() / "commit-intents";
}

Result<HeldIntent> record_intent(FileSystem& fs, const Path& intents_folder, const Intent& intent) {
  if (Status safe = check_safe_path(fs, intents_folder); !safe) return safe.failure();
  const Result<bool> created = fs.create_folder(intents_folder);
  if (!created) return created.failure();
  if (*created) {
    if (Status synced = fs.sync_folder(intents_folder.parent_path()); !synced) {
      return synced.failure();
    }
  }
  const std::string stem =
      "commit-" + std::to_string(fs.process_id()) + "-" + std::to_string(next_write_counter());
  // Locked before it gets the name that others look for, so nobody sees it unlocked and whole.
  const Path writing = intents_folder / (stem + std::string(kWritingSuffix));
  Result<std::unique_ptr<FileLock>> lock = fs.write_new_locked_file(writing, intent_text(intent));
  if (!lock) return lock.failure();
  HeldIntent held{intents_folder / (stem + std::string(kIntentSuffix)), std::move(*lock)};
  Status placed = fs.rename(writing, held.path).status;
  if (placed) placed = fs.sync_folder(intents_folder);
  if (!placed) {
    (void)fs.remove_file(writing);
    (void)fs.remove_file(held.path);
    return placed.failure();
  }
  return held;
}

Status drop_intent(FileSystem& fs, HeldIntent& held) {
  Status removed = fs.remove_file(held.path);
  if (!removed) {
    // Gone already: a retry after the folder flush failed.
    const Result<EntryKind> kind = fs.entry_kind(held.path);
    if (kind && *kind == EntryKind::missing) removed = {};
  }
  if (removed) removed = fs.sync_folder(held.path.parent_path());
  if (removed) held.lock.reset();
  return removed;
}

namespace {

// Drops the intent of a settled commit; its staged files go with it, as they would otherwise
// travel with the folder. A staged name holding other bytes is not its own and stays.
Status forget_settled(FileSystem& fs, const Intent& intent, HeldIntent& held) {
  if (Status dropped = drop_intent(fs, held); !dropped) return dropped;
  for (const IntentFile& file : intent.files) {
    const Path staged = intent.folder / file.temporary;
    if (is_temporary_name(file.temporary) && bytes_with_digest(fs, staged, file.new_digest)) {
      (void)fs.remove_file(staged);
    }
  }
  return {};
}

// Whether an intent names only plain files and its staged files by their form.
bool plain_intent(const Intent& intent) {
  std::set<std::string> names;
  bool plain = check_file_name(intent.backup).ok() && !intent.files.empty();
  for (const IntentFile& file : intent.files) {
    plain = plain && check_file_name(file.name).ok() && names.insert(file.name).second &&
            (file.temporary.empty() || is_temporary_name(file.temporary));
  }
  return plain;
}

bool held_by_this_program(const CommitIntents& intents, const Path& path) {
  for (const UnfinishedCommit& commit : intents.unfinished) {
    if (commit.held.path == path) return true;
  }
  return false;
}

// Makes every intent on disk of the folder that no other program holds an unfinished commit of
// this program, whenever it appeared: one that a killed program left would otherwise be settled
// at the next start, over what was committed since. Refused while another program holds one of
// the folder's, after waiting for it the first time it is met.
Status take_over_intents(FileSystem& fs, CommitIntents& intents, const Path& folder) {
  if (Status safe = check_safe_path(fs, intents.folder); !safe) return safe;
  const Result<EntryKind> kind = fs.entry_kind(intents.folder);
  if (!kind) return kind.failure();
  if (*kind == EntryKind::missing) return {};
  const Result<std::vector<DirEntry>> entries = fs.list_folder(intents.folder);
  if (!entries) return entries.failure();
  std::vector<Path>& unsettled = intents.unsettled;
  int waits_left = kLockWaits;
  for (const DirEntry& entry : *entries) {
    const Path path = intents.folder / entry.raw_name;
    if (entry.kind != EntryKind::regular || !ends_with(entry.raw_name, kIntentSuffix) ||
        held_by_this_program(intents, path)) {
      continue;
    }
    // Named only once whole, so it is read whole without its lock: another folder's is left be.
    const Result<MaybeBytes> text = read_file_capped(fs, path);
    if (!text) return text.failure();
    if (!*text) continue;
    std::optional<Intent> intent = parse_intent(**text);
    const bool plain = intent && plain_intent(*intent);
    if (plain && !same_folder(intent->folder, folder)) continue;
    const auto waited = std::find(unsettled.begin(), unsettled.end(), path);
    int no_wait = 0;
    Result<std::unique_ptr<FileLock>> lock =
        lock_when_free(fs, path, waited == unsettled.end() ? waits_left : no_wait);
    if (!lock) return lock.failure();
    if (!*lock) {
      const Result<EntryKind> now = fs.entry_kind(path);
      if (!now) return now.failure();
      if (*now == EntryKind::missing) continue;
      if (waited == unsettled.end()) unsettled.push_back(path);
      return fail("Another running Tolvik has not finished a commit in " +
                  lossy_utf8(folder.native()) + "; retry once it has");
    }
    if (waited != unsettled.end()) unsettled.erase(waited);
    if (plain) {
      intents.unfinished.push_back({std::move(*intent), {path, std::move(*lock)}});
    } else {
      // As the next start would: nobody can settle it.
      set_aside(fs, path, intents.notes,
                "A commit record (" + lossy_utf8(entry.raw_name) + ") that is damaged");
    }
  }
  return {};
}

}  // namespace

Result<bool> finish_unfinished_commits(FileSystem& fs, CommitIntents& intents, const Path& folder) {
  if (Status taken = take_over_intents(fs, intents, folder); !taken) return taken.failure();
  std::vector<UnfinishedCommit>& unfinished = intents.unfinished;
  bool written = false;
  for (auto commit = unfinished.begin(); commit != unfinished.end();) {
    if (!same_folder(commit->intent.folder, folder)) {
      ++commit;
      continue;
    }
    const Settled done = settle(fs, commit->intent);
    written = written || !done.written.empty();
    if (std::string note = settled_note(commit->intent, done); !note.empty()) {
      intents.notes.push_back(std::move(note));
    }
    if (!done.whole()) return fail(done.error());
    if (Status dropped = forget_settled(fs, commit->intent, commit->held); !dropped) {
      return dropped.failure();
    }
    commit = unfinished.erase(commit);
  }
  return written;
}

std::string recover_intents(const StoreEnv& env, CommitIntents& intents) {
  FileSystem& fs = env.fs;
  const Path& intents_folder = intents.folder;
  if (!check_safe_path(fs, intents_folder)) return {};
  const Result<EntryKind> kind = fs.entry_kind(intents_folder);
  if (!kind || *kind != EntryKind::directory) return {};
  const Result<std::vector<DirEntry>> entries = fs.list_folder(intents_folder);
  if (!entries) return "Commit records could not be listed: " + entries.error();
  std::vector<std::string> notes;
  int waits_left = kLockWaits;
  for (const DirEntry& entry : *entries) {
    const Path path = intents_folder / entry.raw_name;
    const bool intent = ends_with(entry.raw_name, kIntentSuffix);
    if (entry.kind != EntryKind::regular ||
        !(intent || ends_with(entry.raw_name, kWritingSuffix))) {
      continue;
    }
    Result<std::unique_ptr<FileLock>> lock = lock_when_free(fs, path, waits_left);
    if (!lock) {
      notes.push_back("A commit record could not be locked: " + lock.error());
      if (intent) intents.unsettled.push_back(path);
      continue;
    }
    if (!*lock) {
      // Done with, or still held by another program: what it guards may be half done yet.
      if (intent) intents.unsettled.push_back(path);
      continue;
    }
    if (!intent) {
      // Cut short before it was named: no file was replaced under it yet.
      const Result<FileStatus> status = fs.file_status(path);
      if (status && env.now_ms() - status->modified_ms > kStaleMs) (void)fs.remove_file(path);
      continue;
    }
    const std::string label = "A commit record (" + lossy_utf8(entry.raw_name) + ")";
    const Result<MaybeBytes> text = read_file_capped(fs, path);
    if (!text) intents.unsettled.push_back(path);
    if (!text || !*text) continue;
    std::optional<Intent> parsed = parse_intent(**text);
    if (!parsed || !plain_intent(*parsed)) {
      set_aside(fs, path, notes, label + " that is damaged");
      continue;
    }
    // Whatever folder is in use: a folder settled only once it is connected again could be
    // read half done before, and anything committed into it meanwhile would be undone after.
    // One that cannot be read now keeps its intent until the folder is read for a change.
    if (!readable_folder(fs, parsed->folder)) continue;
    const Settled done = settle(fs, *parsed);
    if (std::string note = settled_note(*parsed, done); !note.empty()) {
      notes.push_back(std::move(note));
    }
    // Kept, and every commit into its folder tries again first, while anything is amiss.
    HeldIntent held{path, std::move(*lock)};
    if (!done.whole() || !forget_settled(fs, *parsed, held)) {
      intents.unfinished.push_back({std::move(*parsed), std::move(held)});
    }
  }
  (void)fs.sync_folder(intents_folder);
  std::string report;
  for (const std::string& note : notes) report += (report.empty() ? "" : "\n") + note;
  return report;
}

Result<std::set<std::string>> temporary_files_of_intents(FileSystem& fs,
                                                         const Path& intents_folder) {
  std::set<std::string> names;
  if (Status safe = check_safe_path(fs, intents_folder); !safe) return safe.failure();
  const Result<EntryKind> kind = fs.entry_kind(intents_folder);
  if (!kind) return kind.failure();
  if (*kind == EntryKind::missing) return names;
  const Result<std::vector<DirEntry>> entries = fs.list_folder(intents_folder);
  if (!entries) return entries.failure();
  for (const DirEntry& entry : *entries) {
    if (entry.kind != EntryKind::regular || !ends_with(entry.raw_name, kIntentSuffix)) continue;
    const Result<MaybeBytes> text = read_file_capped(fs, intents_folder / entry.raw_name);
    if (!text) return text.failure();
    if (!*text) continue;
    if (const std::optional<Intent> intent = parse_intent(**text)) {
      for (const IntentFile& file : intent->files) names.insert(file.temporary);
    }
  }
  return names;
}

}  // namespace tolvik
