#include "store/intent.hpp"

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

// What rolling one intent back did.
struct Rollback {
  std::vector<std::string> restored, changed_since, failed;
  std::string failure;
};

Rollback roll_back(FileSystem& fs, const Intent& intent) {
  Rollback done;
  const Path backup = intent.folder / std::string(kBackupRoot) / intent.backup;
  for (const IntentFile& file : intent.files) {
    const Path path = intent.folder / file.name;
    const Result<std::string> current = digest_of_file(fs, path);
    Status restored;
    if (!current) {
      restored = current.failure();
    } else if (*current != file.new_digest) {
      // Never replaced, or someone else's since.
      const bool untouched = file.old_digest ? *current == *file.old_digest : current->empty();
      if (!untouched) done.changed_since.push_back(file.name);
      continue;
    } else if (!file.old_digest) {
      restored = fs.remove_file(path);
    } else {
      const Result<MaybeBytes> original = read_file_capped(fs, backup / file.name);
      if (!original) {
        restored = original.failure();
      } else if (!*original || sha256_hex(**original) != *file.old_digest) {
        restored = fail("The backup of " + lossy_utf8(file.name) + " is missing or damaged");
      } else {
        restored = write_file_atomically(fs, path, **original);
      }
    }
    if (restored) {
      done.restored.push_back(file.name);
    } else {
      done.failed.push_back(file.name);
      if (done.failure.empty()) done.failure = restored.error();
    }
  }
  return done;
}

bool complete(FileSystem& fs, const Intent& intent) {
  for (const IntentFile& file : intent.files) {
    const Result<std::string> current = digest_of_file(fs, intent.folder / file.name);
    if (!current || *current != file.new_digest) return false;
  }
  return true;
}

bool known_folder(const Intent& intent, const std::vector<Path>& folders) {
  for (const Path& folder : folders) {
    if (same_folder(intent.folder, folder)) return true;
  }
  return false;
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
            "\n";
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
    if (words.size() != 4 || words[0] != "file" || !is_digest(words[1]) ||
        !(is_digest(words[2]) || words[2] == kCreated)) {
      return std::nullopt;
    }
    const std::optional<std::string> name = decode(words[3]);
    if (!name) return std::nullopt;
    IntentFile file{*name, std::string(words[1]), std::nullopt};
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
  if (removed) removed = fs.sync_folder(held.path.parent_path());
  held.lock.reset();
  return removed;
}

std::string recover_intents(const StoreEnv& env, const Path& intents_folder,
                            const std::vector<Path>& folders) {
  FileSystem& fs = env.fs;
  if (!check_safe_path(fs, intents_folder)) return {};
  const Result<EntryKind> kind = fs.entry_kind(intents_folder);
  if (!kind || *kind != EntryKind::directory) return {};
  const Result<std::vector<DirEntry>> entries = fs.list_folder(intents_folder);
  if (!entries) return "Commit records could not be listed: " + entries.error();
  std::vector<std::string> notes;
  for (const DirEntry& entry : *entries) {
    const Path path = intents_folder / entry.raw_name;
    const bool intent = ends_with(entry.raw_name, kIntentSuffix);
    if (entry.kind != EntryKind::regular ||
        !(intent || ends_with(entry.raw_name, kWritingSuffix))) {
      continue;
    }
    const Result<std::unique_ptr<FileLock>> lock = fs.try_lock_file(path);
    if (!lock) {
      notes.push_back("A commit record could not be locked: " + lock.error());
      continue;
    }
    if (!*lock) continue;  // its commit is running in another program
    if (!intent) {
      // Cut short before it was named: no file was replaced under it yet.
      const Result<FileStatus> status = fs.file_status(path);
      if (status && env.now_ms() - status->modified_ms > kStaleMs) (void)fs.remove_file(path);
      continue;
    }
    const std::string label = "A commit record (" + lossy_utf8(entry.raw_name) + ")";
    const Result<MaybeBytes> text = read_file_capped(fs, path);
    if (!text || !*text) continue;
    std::optional<Intent> parsed = parse_intent(**text);
    if (!parsed) {
      set_aside(fs, path, notes, label + " that is damaged");
      continue;
    }
    std::set<std::string> names;
    bool plain = check_file_name(parsed->backup).ok() && !parsed->files.empty();
    for (const IntentFile& file : parsed->files) {
      plain = plain && check_file_name(file.name).ok() && names.insert(file.name).second;
    }
    if (!plain || !known_folder(*parsed, folders)) {
      set_aside(fs, path, notes, label + " of another folder");
      continue;
    }
    if (complete(fs, *parsed)) {
      (void)fs.remove_file(path);
      continue;
    }
    const Rollback done = roll_back(fs, *parsed);
    std::string note =
        "An interrupted commit in " + lossy_utf8(parsed->folder.native()) + " was rolled back";
    if (!done.restored.empty()) {
      note += "; restored " + joined(done.restored) + " from " + std::string(kBackupRoot) + "/" +
              lossy_utf8(parsed->backup);
    }
    if (!done.changed_since.empty()) {
      note += "; left alone, changed since by another writer: " + joined(done.changed_since);
    }
    if (!done.failed.empty()) {
      // Kept for the next start to try again.
      note += "; could not restore " + joined(done.failed) + ": " + done.failure;
    } else {
      (void)fs.remove_file(path);
    }
    if (!done.restored.empty() || !done.changed_since.empty() || !done.failed.empty()) {
      notes.push_back(note);
    }
  }
  (void)fs.sync_folder(intents_folder);
  std::string report;
  for (const std::string& note : notes) report += (report.empty() ? "" : "\n") + note;
  return report;
}

}  // namespace tolvik
