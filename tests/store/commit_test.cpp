/*
 * Drives commit_texts, which writes changed texts into a data folder after backing up what they
 * replace, and checks both its result and what is left on disk. CommitFixture seeds a folder with
 * three files and the texts a scan read from them, and wraps the real file system in a
 * FaultyFileSystem. Each test injects edits or failures at counted file operations, then calls
 * commit. The cases pin the order of steps: a full backup, a backup of just the files written,
 * every new text written to a temporary file, then renames and a folder flush, with the old texts
 * restored on failure.
 */
#include "store/commit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/posix/posix_file_system.hpp"
#include "store/files.hpp"
#include "support/faulty_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::FaultyFileSystem;
using testing::folder_names;
using testing::FsOp;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Fixed clock for StoreEnv, so backup folder names carry a stamp that the first test can predict
// in the one-hour zone set below.
constexpr std::int64_t kNow = 1'800'000'000'000;

// A data folder of three files as a scan read them, and a commit that changes two of them.
struct CommitFixture {
  TempFolder tmp;
  TempFolder app;  // the per-application directory, where intents go
  // Every file operation of the commit goes through this wrapper, which counts calls per kind and
  // fires injected edits or failures at a given count.
  FaultyFileSystem fs{real_file_system()};
  std::unique_ptr<LocalZone> zone = fixed_zone(std::chrono::hours(1));
  StoreEnv env{fs, *zone, [] { return kNow; }};
  // Lists the folders already fully backed up in this run. It is shared by successive commit()
  // calls on one fixture, which is what lets a connected folder skip later full backups.
  BackedUpFolders backed_up;
  // Intents live outside the data folder, so the folder listings checked below see only data files
  // and the backup root.
  CommitIntents intents{app / "commit-intents"};
  // What the scan saw; the commit compares these texts with the disk before replacing anything.
  FileTexts read = {{"daily-log-A.json", "{\"log\":\"old\"}"},
                    {"focus-timer.json", "{\"focus\":\"old\"}"},
                    {"sleep-data.json", "{\"sleep\":\"old\"}"}};
  // daily-log-A keeps its read text, so only focus-timer and sleep-data count as changed.
  WriteSet writes = {{"daily-log-A.json", "{\"log\":\"old\"}"},
                     {"focus-timer.json", "{\"focus\":\"new\"}"},
                     {"sleep-data.json", "{\"sleep\":\"new\"}"}};

  CommitFixture() {
    for (const auto& [name, text] : read) write_text(tmp / name, text);
  }
  // real_data marks the folder as connected, which makes the full backup happen once per folder
  // recorded in backed_up instead of on every commit. The last argument is the per-file entry
  // check, left out here.
  Status commit(bool real_data = false) {
    return commit_texts(env, {tmp.path(), real_data, backed_up, &intents}, read, writes, nullptr);
  }
  Path backups() const { return tmp / ".tolvik-backups"; }
  // Oldest first: by the write counter at the end of the name.
  std::vector<std::string> backup_folders() const {
    std::vector<std::string> names = folder_names(backups());
    // Sorts numerically rather than as text, since as text "...-10" would sort before "...-9".
    const auto counter = [](const std::string& name) {
      return std::stoull(name.substr(name.rfind('-') + 1));
    };
    std::sort(names.begin(), names.end(),
              [&](const auto& a, const auto& b) { return counter(a) < counter(b); });
    return names;
  }
  // A fault on a file of the data folder itself, not on its copy in a backup.
  std::string in_folder(const std::string& name) const { return (tmp / name).string(); }
  std::string folder() const { return tmp.path().string(); }
};

TEST(Commit, WritesOnlyChangedFilesAfterBackingUp) {
  CommitFixture f;
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_text(f.tmp / "focus-timer.json"), "{\"focus\":\"new\"}");
  EXPECT_EQ(read_text(f.tmp / "sleep-data.json"), "{\"sleep\":\"new\"}");
  // The private folder: a full backup every time, plus one of just the two files written.
  const std::vector<std::string> folders = f.backup_folders();
  ASSERT_EQ(folders.size(), 2u);
  // Backup names start with the local time stamp and the process id, and end with the write
  // counter that backup_folders sorts by.
  const std::string stamp = "20270115T090000.000-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(folders[0].rfind(stamp, 0), 0u) << folders[0];
  // The full backup comes first and holds every file; the second holds only the two files about to
  // change, still with their old texts.
  EXPECT_EQ(folder_names(f.backups() / folders[0]),
            (std::vector<std::string>{"daily-log-A.json", "focus-timer.json", "sleep-data.json"}));
  EXPECT_EQ(folder_names(f.backups() / folders[1]),
            (std::vector<std::string>{"focus-timer.json", "sleep-data.json"}));
  EXPECT_EQ(read_text(f.backups() / folders[1] / "focus-timer.json"), "{\"focus\":\"old\"}");
}

TEST(Commit, UnchangedTextsTouchNothing) {
  CommitFixture f;
  // With nothing changed, the commit must return before reading any file or creating the backup
  // root.
  f.writes = f.read;
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(f.fs.calls(FsOp::read), 0);
  EXPECT_FALSE(std::filesystem::exists(f.backups()));
}

TEST(Commit, ConnectedFolderIsFullyBackedUpOncePerRun) {
  CommitFixture f;
  f.writes = {{"focus-timer.json", "1"}};
  // A connected folder gets its full backup on the first commit, and a one-file write adds no
  // folder of its own.
  ASSERT_TRUE(f.commit(true));
  EXPECT_EQ(f.backup_folders().size(), 1u);
  // read is brought up to the text just committed, so the next commit sees no edit by another
  // writer.
  f.read["focus-timer.json"] = "1";
  f.writes = {{"focus-timer.json", "2"}};
  // The folder is already in backed_up, so no new full backup is taken.
  ASSERT_TRUE(f.commit(true));
  EXPECT_EQ(f.backup_folders().size(), 1u);
  f.read["focus-timer.json"] = "2";
  f.writes = {{"focus-timer.json", "3"}, {"sleep-data.json", "3"}};
  // Writing two files adds a backup of just those two, which brings the count to two.
  ASSERT_TRUE(f.commit(true));
  const std::vector<std::string> folders = f.backup_folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folder_names(f.backups() / folders[1]),
            (std::vector<std::string>{"focus-timer.json", "sleep-data.json"}));
}

TEST(Commit, FileCreatedMeanwhileByAnotherWriterIsNotOverwritten) {
  CommitFixture f;
  f.writes = {{"daily-log-B.json", "{}"}};
  // The scan saw no daily-log-B, yet one now exists on disk, so the commit must refuse rather than
  // replace another writer's file.
  write_text(f.tmp / "daily-log-B.json", "{\"phone\":1}");
  EXPECT_EQ(f.commit().error(), kChangedBeforeBackup);
  EXPECT_EQ(read_text(f.tmp / "daily-log-B.json"), "{\"phone\":1}");
  // A later commit of a name that is truly new still succeeds, so the refusal left nothing behind
  // that blocks the next commit.
  f.writes = {{"daily-log-C.json", "{}"}};
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_text(f.tmp / "daily-log-C.json"), "{}");
}

TEST(Commit, FaultsLeaveOldNewOrTheOtherWritersText) {
  const std::string phone = "{\"phone\":\"edit\"}";
  struct Case {
    std::string name;
    std::function<void(CommitFixture&)> inject;
    std::string error;
    std::string focus_after;  // "focus-timer.json" is written first, "sleep-data.json" second
    std::string sleep_after;
    std::size_t backup_folders;
  };
  // Builds a callback that overwrites a data-folder file as another writer would, for use with
  // before().
  const auto edit = [](CommitFixture& f, const std::string& name, const std::string& text) {
    return [&f, name, text] { write_text(f.tmp / name, text); };
  };
  // Writes before the commit's own: 3 files of the full backup and 2 of the named one.
  const Case cases[] = {
      {"edit between scan and commit",
       [&](CommitFixture& f) { write_text(f.tmp / "sleep-data.json", phone); },
       std::string(kChangedBeforeBackup), "{\"focus\":\"old\"}", phone, 0},
      {"edit between the two passes",
       [&](CommitFixture& f) {
         // The third read of sleep-data.json comes after both backups exist but before the new
         // texts go in. The commit therefore stops with kChangedBeforeWrite and leaves the edit in
         // place.
         f.fs.before(FsOp::read, 3, edit(f, "sleep-data.json", phone), "sleep-data.json");
       },
       std::string(kChangedBeforeWrite), "{\"focus\":\"old\"}", phone, 2},
      {"edit while the first new text is written",
       [&](CommitFixture& f) { f.fs.before(FsOp::write, 6, edit(f, "focus-timer.json", phone)); },
       std::string(kChangedBeforeWrite), phone, "{\"sleep\":\"old\"}", 2},
      {"edit while the second new text is written",
       [&](CommitFixture& f) { f.fs.before(FsOp::write, 7, edit(f, "sleep-data.json", phone)); },
       std::string(kChangedBeforeWrite), "{\"focus\":\"old\"}", phone, 2},
      {"edit between the last look and the rename",
       [&](CommitFixture& f) {
         // This is the first rename onto the folder's own sleep-data.json, not onto a backup copy.
         // The commit notices the edited text it displaced and puts it back, and focus-timer.json,
         // already replaced, returns to its old text.
         f.fs.before(FsOp::rename, 1, edit(f, "sleep-data.json", phone),
                     f.in_folder("sleep-data.json"));
       },
       std::string(kChangedBeforeWrite), "{\"focus\":\"old\"}", phone, 2},
      {"edits before the rename and while the new text is in place",
       [&](CommitFixture& f) {
         f.fs.before(FsOp::rename, 1, edit(f, "sleep-data.json", phone),
                     f.in_folder("sleep-data.json"));
         // The writer's second edit lands in the store's file, which is then taken back.
         f.fs.before(FsOp::rename, 2, edit(f, "sleep-data.json", phone + " "),
                     f.in_folder("sleep-data.json"));
       },
       std::string(kChangedBeforeWrite), "{\"focus\":\"old\"}", phone + " ", 2},
      {"folder flush fails after the renames",
       [](CommitFixture& f) { f.fs.fail(FsOp::sync_folder, 1, "Input/output error", f.folder()); },
       "Input/output error", "{\"focus\":\"old\"}", "{\"sleep\":\"old\"}", 2},
      {"second write fails",
       [](CommitFixture& f) { f.fs.fail(FsOp::write, 7, "Input/output error"); },
       "Input/output error", "{\"focus\":\"old\"}", "{\"sleep\":\"old\"}", 2},
      {"second flush fails",
       [](CommitFixture& f) { f.fs.fail(FsOp::sync, 7, "Input/output error"); },
       "Input/output error", "{\"focus\":\"old\"}", "{\"sleep\":\"old\"}", 2},
      {"second rename fails",
       [](CommitFixture& f) {
         f.fs.fail(FsOp::rename, 1, "Read-only file system", f.in_folder("sleep-data.json"));
       },
       "Read-only file system", "{\"focus\":\"old\"}", "{\"sleep\":\"old\"}", 2},
      {"disk fills during the second write",
       [](CommitFixture& f) {
         // Leaves space for exactly the full backup (13+15+15 = 43 bytes), the named backup (15+15
         // = 30) and the first new text (15). That is 88 bytes in all, so the second new text's
         // write runs out.
         std::size_t backups = 0;
         for (const auto& [name, text] : f.read) backups += text.size();
         backups += f.read["focus-timer.json"].size() + f.read["sleep-data.json"].size();
         f.fs.limit_space(backups + f.writes["focus-timer.json"].size());
       },
       // Every new text is written before the first rename.
       "No space left on device", "{\"focus\":\"old\"}", "{\"sleep\":\"old\"}", 2},
      {"a third writer edits the file already replaced",
       [&](CommitFixture& f) {
         // Before sleep-data.json's rename, which then fails, a third writer edits
         // focus-timer.json after the commit replaced it. The restore must leave that edit rather
         // than put back the old text.
         f.fs.before(FsOp::rename, 1, edit(f, "focus-timer.json", phone),
                     f.in_folder("sleep-data.json"));
         f.fs.fail(FsOp::rename, 1, "Read-only file system", f.in_folder("sleep-data.json"));
       },
       "Read-only file system", phone, "{\"sleep\":\"old\"}", 2},
      {"the restore fails too",
       [](CommitFixture& f) {
         // Rename 2 onto focus-timer.json is the restore; when it fails as well, the new text
         // stays.
         f.fs.fail(FsOp::rename, 1, "Read-only file system", f.in_folder("sleep-data.json"));
         f.fs.fail(FsOp::rename, 2, "Read-only file system", f.in_folder("focus-timer.json"));
       },
       "Read-only file system", "{\"focus\":\"new\"}", "{\"sleep\":\"old\"}", 2},
      {"full backup fails",
       [](CommitFixture& f) { f.fs.fail(FsOp::create_folder, 2, "Permission denied"); },
       "Permission denied", "{\"focus\":\"old\"}", "{\"sleep\":\"old\"}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommitFixture f;
    c.inject(f);
    const Status status = f.commit();
    // A success is compared as an empty error, so one expectation covers both outcomes.
    EXPECT_EQ(status ? "" : status.error(), c.error);
    EXPECT_EQ(read_text(f.tmp / "focus-timer.json"), c.focus_after);
    EXPECT_EQ(read_text(f.tmp / "sleep-data.json"), c.sleep_after);
    EXPECT_EQ(read_text(f.tmp / "daily-log-A.json"), "{\"log\":\"old\"}");
    EXPECT_EQ(f.backup_folders().size(), c.backup_folders);
    const std::vector<std::string> expected_names = {".tolvik-backups", "daily-log-A.json",
                                                     "focus-timer.json", "sleep-data.json"};
    std::vector<std::string> names = folder_names(f.tmp.path());
    // When no backup was taken, the backup root may or may not exist. Adding its name keeps this
    // check about leftover temporary files only.
    if (c.backup_folders == 0 && names.front() != ".tolvik-backups") {
      names.insert(names.begin(), ".tolvik-backups");
    }
    EXPECT_EQ(names, expected_names) << "no temporary file stays behind";
  }
}

TEST(Commit, WhereFilesCannotBeSwappedTheRenameStays) {
  const std::string phone = "{\"phone\":1}";
  {
    CommitFixture f;
    // With files that cannot be swapped, the commit replaces a file by a plain rename.
    f.fs.without_exchange();
    // The last look still sees an edit that lands before it...
    f.fs.before(
        FsOp::read, 4, [&] { write_text(f.tmp / "sleep-data.json", phone); }, "sleep-data.json");
    EXPECT_EQ(f.commit().error(), kChangedBeforeWrite);
    EXPECT_EQ(read_text(f.tmp / "focus-timer.json"), "{\"focus\":\"old\"}");
    EXPECT_EQ(read_text(f.tmp / "sleep-data.json"), phone);
  }
  CommitFixture f;
  f.fs.without_exchange();
  // ...but one that lands between the last look and the rename is replaced unseen.
  f.fs.before(
      FsOp::rename, 1, [&] { write_text(f.tmp / "sleep-data.json", phone); },
      f.in_folder("sleep-data.json"));
  // This edit lands after that look, so the commit succeeds and its new text overwrites the edit
  // unnoticed.
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_text(f.tmp / "focus-timer.json"), "{\"focus\":\"new\"}");
  EXPECT_EQ(read_text(f.tmp / "sleep-data.json"), "{\"sleep\":\"new\"}");
}

TEST(Commit, ASingleFileIsRestoredWhenTheFolderFlushFails) {
  struct Case {
    std::string name;
    std::string focus_read;  // empty: the file did not exist
  };
  const Case cases[] = {{"replaced", "{\"focus\":\"old\"}"}, {"created", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommitFixture f;
    // The created case removes both the file and its read entry, so the commit creates the file
    // and the restore must delete it.
    if (c.focus_read.empty()) {
      std::filesystem::remove(f.tmp / "focus-timer.json");
      f.read.erase("focus-timer.json");
    }
    f.writes = {{"focus-timer.json", "{\"focus\":\"new\"}"}};
    f.fs.fail(FsOp::sync_folder, 1, "Input/output error", f.folder());
    EXPECT_EQ(f.commit().error(), "Input/output error");
    // A file the commit created is gone again, so read_text gives nullopt; a replaced file holds
    // its old text.
    EXPECT_EQ(read_text(f.tmp / "focus-timer.json"),
              c.focus_read.empty() ? std::nullopt : std::optional(c.focus_read));
  }
}

TEST(Commit, KeepsPermissionBitsAndStepsOverLeftoverTemporaryNames) {
  CommitFixture f;
  std::filesystem::permissions(f.tmp / "focus-timer.json", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
  // The probe shows the bits a new file gets in this folder under the current umask.
  write_text(f.tmp / "probe", "");
  const auto default_bits = std::filesystem::status(f.tmp / "probe").permissions();
  std::filesystem::remove(f.tmp / "probe");
  // A killed writer's leftovers under the very names this process forms next.
  const std::uint64_t next = next_write_counter() + 1;
  const std::string pid = std::to_string(::getpid());
  for (std::uint64_t counter = next; counter < next + 4; ++counter) {
    write_text(f.tmp / (".tolvik-write-" + pid + "-" + std::to_string(counter)), "leftover");
  }
  // Connected and already backed up: the first name formed is the temporary file's.
  f.backed_up = {f.tmp.path()};
  f.writes = {{"focus-timer.json", "{\"focus\":\"new\"}"}};
  ASSERT_TRUE(f.commit(true));
  EXPECT_EQ(read_text(f.tmp / "focus-timer.json"), "{\"focus\":\"new\"}");
  // A replaced file keeps its own owner-only bits rather than the temporary file's default ones.
  EXPECT_EQ(std::filesystem::status(f.tmp / "focus-timer.json").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  f.writes = {{"daily-log-B.json", "{}"}};
  ASSERT_TRUE(f.commit(true));
  // A newly created file has no old bits to keep, so it gets the default ones.
  EXPECT_EQ(std::filesystem::status(f.tmp / "daily-log-B.json").permissions(), default_bits);
  // The first leftover is still intact, so the commit skipped that name.
  EXPECT_EQ(read_text(f.tmp / (".tolvik-write-" + pid + "-" + std::to_string(next))), "leftover");
}

TEST(Commit, BackupsAreNoMoreReadableThanTheFilesTheyHold) {
  struct Case {
    std::string name;
    std::filesystem::perms log, focus, sleep;
  };
  using std::filesystem::perms;
  const perms kPrivate = perms::owner_read | perms::owner_write;
  const perms kGroup = kPrivate | perms::group_read;
  const perms kEveryone = kGroup | perms::others_read;
  const Case cases[] = {
      {"private files", kPrivate, kPrivate, kPrivate},
      {"one of the files written is private", kGroup, kPrivate, kGroup},
      {"only the file left alone is private", kPrivate, kEveryone, kEveryone},
      {"files shared with the group", kGroup, kGroup, kGroup},
      {"files anyone may read", kEveryone, kEveryone, kEveryone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommitFixture f;
    // The bits a new folder gets here, used as the upper bound for a backup folder's bits.
    std::filesystem::create_directory(f.tmp / "probe");
    const perms new_folder = std::filesystem::status(f.tmp / "probe").permissions();
    std::filesystem::remove(f.tmp / "probe");
    const std::map<std::string, perms> bits = {
        {"daily-log-A.json", c.log}, {"focus-timer.json", c.focus}, {"sleep-data.json", c.sleep}};
    for (const auto& [name, file_bits] : bits)
      std::filesystem::permissions(f.tmp / name, file_bits);
    ASSERT_TRUE(f.commit());
    // The full backup and the one of the two files written.
    for (const std::string& folder : f.backup_folders()) {
      const Path backup = f.backups() / folder;
      // Starts with group and others read allowed and is narrowed by each file, so one private
      // file makes the whole backup folder owner-only. In the third case, for example, the full
      // backup holds the private daily-log and is owner-only, while the backup of the two
      // everyone-readable files gets owner_all|group_all|others_all masked by new_folder.
      perms readers = perms::group_read | perms::others_read;
      for (const std::string& name : folder_names(backup)) {
        // Each copy keeps exactly the bits of the file it came from.
        EXPECT_EQ(std::filesystem::status(backup / name).permissions(), bits.at(name)) << name;
        readers &= bits.at(name);
      }
      const perms wanted =
          perms::owner_all |
          ((readers & perms::group_read) != perms::none ? perms::group_all : perms::none) |
          ((readers & perms::others_read) != perms::none ? perms::others_all : perms::none);
      EXPECT_EQ(std::filesystem::status(backup).permissions(), new_folder & wanted) << folder;
    }
  }
}

TEST(Commit, FileCreatedByAFailedCommitIsRemovedAgain) {
  CommitFixture f;
  f.writes = {{"daily-log-New.json", "{}"}, {"focus-timer.json", "{\"focus\":\"new\"}"}};
  // The rename onto focus-timer.json fails, and the failed commit must leave no daily-log-New.json
  // and keep focus-timer.json at its old text.
  f.fs.fail(FsOp::rename, 1, "Read-only file system", f.in_folder("focus-timer.json"));
  EXPECT_EQ(f.commit().error(), "Read-only file system");
  EXPECT_FALSE(std::filesystem::exists(f.tmp / "daily-log-New.json"));
  EXPECT_EQ(read_text(f.tmp / "focus-timer.json"), "{\"focus\":\"old\"}");
}

TEST(Commit, EntryCheckRunsBeforeAnythingIsRead) {
  CommitFixture f;
  // The entry check gets each file's name and new text, and refusing one file fails the whole
  // commit with the check's message.
  const auto refuse = [](const std::string& name, const std::string&) -> Status {
    if (name == "sleep-data.json") return fail("Missing required plan");
    return {};
  };
  EXPECT_EQ(
      commit_texts(f.env, {f.tmp.path(), false, f.backed_up, &f.intents}, f.read, f.writes, refuse)
          .error(),
      "Missing required plan");
  // The refusal comes before any backup, so not even the backup root exists.
  EXPECT_FALSE(std::filesystem::exists(f.backups()));
  // A name that leaves the folder is refused by the commit itself.
  f.writes = {{"../escape.json", "{}"}};
  EXPECT_EQ(f.commit().error(), "Unsafe file name");
}

}  // namespace
}  // namespace tolvik
