/*
 * Tests backup pruning: the backup folder name pattern, and keeping both the newest
 * kKeepNewestBackups folders and the newest folder of each recent day. Folders named in the
 * protected set stay. Entries whose names do not match, and a plain file with a matching name, are
 * left alone. A failed removal is skipped, and a commit's own backup survives even when it is the
 * oldest. PruneFixture extends StoreFixture with the backups folder under the private folder. Its
 * add creates a dated folder there holding one file.
 */
#include "store/prune_backups.hpp"

#include <gtest/gtest.h>

#include "store/paths.hpp"
#include "store/scan.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::folder_names;
using testing::FsOp;
using testing::StoreFixture;
using testing::write_text;

TEST(BackupFolderName, OnlyTheStoresOwnPattern) {
  struct Case {
    std::string name;
    bool matches;
  };
  // A match needs eight digits, "T", six digits and ".000", then two non-empty numbers joined by a
  // dash, with nothing after them. A 19-digit counter is refused.
  const Case cases[] = {
      {"20261102T110000.000-41-7", true},
      {"20261102T110000.000-41", false},
      {"20261102T110000.000-41-7-x", false},
      {"20261102T110000-41-7", false},
      {"20261102X110000.000-41-7", false},
      {"2026110aT110000.000-41-7", false},
      {"20261102T110000.000--7", false},
      {"20261102T110000.000-41-", false},
      {"20261102T110000.000-1-1234567890123456789", false},
      {"notes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_backup_folder_name(c.name), c.matches);
  }
}

// A private folder whose backups folder holds folders named by day and time.
struct PruneFixture : StoreFixture {
  Path root = private_folder / std::string(kBackupRoot);
  PruneFixture() { std::filesystem::create_directories(root); }
  // `days_ago` before the fixture's day, at hh:mm:ss.
  std::string add(int days_ago, int second, int counter = 1) {
    // Days count back from 2026-11-02. For example, add(3, 3725) makes "20261030T010205.000-42-1":
    // 3725 is 1 hour, 2 minutes and 5 seconds.
    const auto day = date::local_days(date::year{2026} / 11 / 2) - date::days(days_ago);
    char time[32];
    std::snprintf(time, sizeof time, "T%02d%02d%02d.000", second / 3600, second / 60 % 60,
                  second % 60);
    const std::string name = date::format("%Y%m%d", day) + time + "-42-" + std::to_string(counter);
    std::filesystem::create_directory(root / name);
    // Each folder holds a file, so removing a folder must remove its contents too; the failure
    // test relies on this.
    write_text(root / name / "sleep-data.json", "{}");
    return name;
  }
};

TEST(PruneBackups, KeepsTheNewestFiftyAndTheNewestOfEachRecentDay) {
  PruneFixture f;
  std::set<std::string> kept;
  std::set<std::string> removed;
  // Today: 55 folders a second apart; the five oldest go.
  for (int i = 0; i < 55; ++i) (i < 5 ? removed : kept).insert(f.add(0, 3600 + i, i));
  // Two folders on each of the 40 days before: the later of each of the last 29 days stays.
  for (int day = 1; day <= 40; ++day) {
    // The early folder of each day always goes, because the later one is that day's newest. Today
    // counts as one of the kKeepDailyBackupDays days, which is why the late folders are kept only
    // up to that count minus one.
    const std::string early = f.add(day, 60);
    const std::string late = f.add(day, 120);
    removed.insert(early);
    (day <= kKeepDailyBackupDays - 1 ? kept : removed).insert(late);
  }
  // What the commit made stays whatever its date; names of another form are not ours.
  const std::string protected_folder = f.add(100, 5);
  kept.insert(protected_folder);
  for (const char* other : {"notes", "20261102T110000.000-41-7-x"}) {
    std::filesystem::create_directory(f.root / other);
    kept.insert(other);
  }
  // A plain file with a matching name is not a backup folder and is left in place.
  write_text(f.root / "20200101T000000.000-1-1", "a file, not a folder");
  kept.insert("20200101T000000.000-1-1");

  prune_backups(f.env(), f.private_folder, {protected_folder});
  const std::vector<std::string> names = folder_names(f.root);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), kept);
  for (const std::string& name : removed) EXPECT_FALSE(std::filesystem::exists(f.root / name));
}

TEST(PruneBackups, AFailedRemovalIsIgnored) {
  PruneFixture f;
  // Today's folders fill the newest quota, so the two older folders fall outside it.
  for (int i = 0; i < static_cast<int>(kKeepNewestBackups); ++i) f.add(0, 3600 + i, i);
  const std::string stuck = f.add(60, 1);
  const std::string gone = f.add(61, 1);
  // The first removal of the stuck folder's file fails. Pruning goes on and still removes the
  // other old folder.
  f.fs.fail(FsOp::remove, 1, "Permission denied", (f.root / stuck / "sleep-data.json").string());
  prune_backups(f.env(), f.private_folder, {});
  EXPECT_TRUE(std::filesystem::exists(f.root / stuck));
  EXPECT_FALSE(std::filesystem::exists(f.root / gone));
}

TEST(PruneBackups, ACommitPrunesButKeepsItsOwnBackup) {
  PruneFixture f;
  auto store = f.open();
  ASSERT_TRUE(store) << store.error();
  // These sixty folders, 200 to 259 days old, are more than the newest quota can hold.
  for (int i = 0; i < 60; ++i) f.add(200 + i, 1);
  // The clock stands far in the past: this commit's backups are the oldest of all.
  f.now = 946'684'800'000;  // 2000-01-01
  const std::set<std::string> before = list_backup_folders(f.env(), f.private_folder);
  {
    // The guard lives in its own scope, so the lock is released before the backups are listed
    // again.
    Result<StoreGuard> guard = lock_store(**store);
    ASSERT_TRUE(guard);
    const Preferences preferences = (*guard)->preferences;
    Result<LoadedFolder> scanned = scan_data_folder(f.env(), preferences, (*guard)->runtime_issues);
    ASSERT_TRUE(scanned);
    ASSERT_TRUE(commit_files(f.env(), **guard, preferences, scanned->file_texts,
                             {{"sleep-data.json",
                               "{\n  \"wakes\": {},\n  \"beds\": {},\n"
                               "  \"plan\": null\n}"}}));
  }
  const std::set<std::string> after = list_backup_folders(f.env(), f.private_folder);
  std::set<std::string> made;
  for (const std::string& name : after) {
    if (before.count(name) == 0) made.insert(name);
  }
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made.begin()->substr(0, 8), "20000101");
  // The count is the quota plus one; the extra folder is the commit's own, which age alone would
  // have pruned.
  EXPECT_EQ(after.size(), kKeepNewestBackups + 1);
}

}  // namespace
}  // namespace tolvik
