/*
 * Tests save_preferences. Connecting a data folder settles an expired focus timer found there and
 * writes the settled file back. A folder reached through a link is stored under its real path.
 * Every failure leaves the stored preferences as they were. StoreFixture's scripted file system
 * observes the order of operations with f.fs.before and injects errors with f.fs.fail.
 */
#include "store/save_preferences.hpp"

#include <gtest/gtest.h>

#include "records/preferences_json.hpp"
#include "store/documents.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::FsOp;
using testing::read_text;
using testing::StoreFixture;
using testing::write_text;

TEST(SavePreferences, ConnectsAFolderSettlingItsExpiredTimerFirst) {
  StoreFixture f;
  auto store = f.open();
  ASSERT_TRUE(store) << store.error();
  const Path drive = f.home.home() / "Drive";
  std::filesystem::create_directory(drive);
  FocusData focus;
  focus.sessions = FocusSessions{};
  // Both times in the timer state lie in the past, an hour and 35 minutes before now, so the timer
  // has expired by the time it is saved.
  focus.state = TimerState{"focus", 25, f.now - 3'600'000, f.now - 2'100'000, std::nullopt};
  write_text(drive / "focus-timer.json", document_text(focus));

  Preferences wanted = *get_preferences(**store);
  wanted.data_folder = drive.string();
  wanted.real_data = true;
  wanted.setup_done = true;
  // The file is written after the snapshot: when the snapshot runs, it still holds the old one.
  f.fs.before(
      FsOp::read, 2,
      [&] { EXPECT_EQ(parse_preferences_text(*read_text(f.preferences_file))->real_data, false); },
      "focus-timer.json");
  Result<Snapshot> snapshot = save_preferences(**store, wanted);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_FALSE(snapshot->focus.state);
  EXPECT_EQ(snapshot->preferences, wanted);
  EXPECT_EQ(*parse_preferences_text(*read_text(f.preferences_file)), wanted);
  EXPECT_EQ(*get_preferences(**store), wanted);
  EXPECT_EQ(*get_data_folder(**store), drive);
  // The settled focus data in the snapshot is also what was written to the new folder.
  EXPECT_EQ(read_text(drive / "focus-timer.json"), document_text(snapshot->focus));
}

TEST(SavePreferences, KeepsAFolderChosenThroughALinkByItsOwnPath) {
  StoreFixture f;
  auto store = f.open();
  ASSERT_TRUE(store) << store.error();
  std::filesystem::create_directory(f.home.home() / "Drive");
  std::filesystem::create_directory_symlink(f.home.home() / "Drive", f.home.home() / "Link");
  Preferences wanted = *get_preferences(**store);
  wanted.data_folder = (f.home.home() / "Link").string();
  wanted.real_data = true;
  Result<Snapshot> snapshot = save_preferences(**store, wanted);
  ASSERT_TRUE(snapshot) << snapshot.error();
  // The expected saved folder is the link's target, not the link.
  wanted.data_folder = (f.home.home() / "Drive").string();
  EXPECT_EQ(snapshot->preferences, wanted);
  EXPECT_EQ(*parse_preferences_text(*read_text(f.preferences_file)), wanted);
  EXPECT_EQ(*get_data_folder(**store), f.home.home() / "Drive");
}

TEST(SavePreferences, FailuresKeepTheOldPreferences) {
  struct Case {
    std::string name;
    std::function<void(StoreFixture&, Preferences&)> prepare;
    std::string error;
  };
  // The damaged-file case expects the JSON parser's message for the existing preferences file. The
  // preferences file is put in place by a rename, so failing the rename whose target is that file
  // fails the whole save.
  const Case cases[] = {
      {"a folder beside the private folder without consent",
       [](StoreFixture& f, Preferences& p) { p.data_folder = f.private_folder.string() + "-2"; },
       "Non-sandbox folders require explicit real-data consent"},
      {"damaged preferences file",
       [](StoreFixture& f, Preferences&) { write_text(f.preferences_file, "{]"); },
       "key must be a string at line 1 column 2"},
      {"the new folder cannot be listed",
       [](StoreFixture& f, Preferences&) { f.fs.fail(FsOp::list, 1, "Input/output error"); },
       "Input/output error"},
      {"the preferences file cannot be written",
       [](StoreFixture& f, Preferences&) {
         f.fs.fail(FsOp::rename, 1, "Read-only file system", f.preferences_file.string());
       },
       "Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    auto store = f.open();
    ASSERT_TRUE(store) << store.error();
    const Preferences before = *get_preferences(**store);
    Preferences wanted = before;
    wanted.launch_at_login = true;
    // Counts are reset after opening, so the ordinal passed to fail counts only the operations
    // made while saving.
    f.fs.reset_counts();
    c.prepare(f, wanted);
    const Result<Snapshot> snapshot = save_preferences(**store, wanted);
    EXPECT_EQ(snapshot ? "" : snapshot.error(), c.error);
    // Each case leaves the in-memory preferences equal to those read before the save.
    EXPECT_EQ(*get_preferences(**store), before);
  }
}

}  // namespace
}  // namespace tolvik
