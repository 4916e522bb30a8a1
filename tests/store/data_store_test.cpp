/*
 * Each test builds a fresh StoreFixture (a test home whose app directory holds the private folder
 * `.dev-data` and `preferences.json`), opens the store the way the program does, and then checks
 * the files on disk or the values returned by the store's free functions. The open tests cover
 * seeding the private folder, the rules applied to the preferences file, and paths reached through
 * symbolic links. The later tests cover moving old data files aside, runtime issues, poisoning and
 * serialisation of the store's lock, the focus hook, and the data-folder check. Table-driven tests
 * run each case in its own fixture under SCOPED_TRACE, so a failure names its case.
 */
#include "store/data_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "records/preferences_json.hpp"
#include "records/settings_json.hpp"
#include "store/scan.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::folder_names;
using testing::FsOp;
using testing::read_text;
using testing::StoreFixture;
using testing::write_text;

// The names a first open leaves in the private folder, in the order folder_names gives them, so
// the comparison is of the whole listing and also catches extra files.
const std::vector<std::string> kSeeded = {".tolvik-starter", "daily-log-Daily_Tasks.json",
                                          "focus-timer.json", "sleep-data.json",
                                          "tolvik-settings.json"};

// With nothing on disk, opening must create the private folder and write every seeded file with
// exact bytes; the compact JSON texts are compared as strings, so changing key order or spacing in
// the seeding code breaks this test.
TEST(OpenStore, FirstStartSeedsThePrivateFolderByteForByte) {
  StoreFixture f;
  auto store = f.open();
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(f.app_dir, f.home.data_home() / "app.tolvik.desktop");
  EXPECT_EQ(folder_names(f.private_folder), kSeeded);
  EXPECT_EQ(read_text(f.private_folder / "focus-timer.json"),
            R"({"state":null,"days":{},"sessions":{}})");
  EXPECT_EQ(read_text(f.private_folder / "sleep-data.json"),
            R"({"wakes":{},"beds":{},"plan":null})");
  EXPECT_EQ(read_text(f.private_folder / "daily-log-Daily_Tasks.json"), "{}");
  EXPECT_EQ(read_text(f.private_folder / ".tolvik-starter"), "blank start\n");

  // The expected settings are the defaults plus the dates, title and first habit that seeding
  // fills in; comparing against write_settings_pretty requires the seeded file to be
  // byte-identical to the pretty form.
  Settings expected = default_settings();
  expected.countdown.start_date = "2026-11-02";
  expected.countdown.end_date = "2027-11-02";
  expected.countdown.title = "Countdown";
  expected.habits.start_date = "2026-11-02";
  expected.habits.tasks = {"First habit"};
  EXPECT_EQ(read_text(f.private_folder / "tolvik-settings.json"), write_settings_pretty(expected));

  // The preferences written on first start keep setup_done and real_data false and point at the
  // private folder, and the store's in-memory copy must equal what was written.
  const auto written = parse_preferences_text(*read_text(f.preferences_file));
  ASSERT_TRUE(written) << written.error();
  EXPECT_FALSE(written->setup_done);
  EXPECT_FALSE(written->real_data);
  EXPECT_EQ(written->data_folder, f.private_folder.string());
  EXPECT_EQ(written->global_shortcut, "CommandOrControl+Shift+F");
  EXPECT_EQ(written->features_version, 2u);
  EXPECT_EQ(*get_preferences(**store), *written);
}

TEST(OpenStore, PreferencesFileRules) {
  struct Case {
    std::string name;
    std::function<void(StoreFixture&)> prepare;
    std::string error;  // empty: opens
    std::function<void(StoreFixture&, const Preferences&)> verify;
  };
  // Creating the private folder also creates the app directory above it, which is where the
  // preferences file is written.
  const auto write_preferences = [](StoreFixture& f, Preferences preferences) {
    std::filesystem::create_directories(f.private_folder);
    write_text(f.preferences_file, json::to_pretty(preferences));
  };
  const Case cases[] = {
      {"deleted while the marker exists: defaults in memory, no file",
       [](StoreFixture& f) {
         std::filesystem::create_directories(f.private_folder);
         write_text(f.private_folder / ".tolvik-starter", "blank start\n");
       },
       "",
       [](StoreFixture& f, const Preferences& p) {
         EXPECT_TRUE(p.setup_done);
         EXPECT_FALSE(std::filesystem::exists(f.preferences_file));
       }},
      {"features of an old version are switched on in memory only",
       [&](StoreFixture& f) {
         // Version 0 with radar and chime off: after opening, radar is on, chime stays off and the
         // version reads 2, yet the file on disk still holds version 0, so opening upgrades only
         // the in-memory copy.
         Preferences old;
         old.data_folder = f.private_folder.string();
         old.features_version = 0;
         old.features.radar.enabled = false;
         old.features.hourly_chime.enabled = false;
         write_preferences(f, old);
       },
       "",
       [](StoreFixture& f, const Preferences& p) {
         EXPECT_TRUE(p.features.radar.enabled);
         EXPECT_FALSE(p.features.hourly_chime.enabled);
         EXPECT_EQ(p.features_version, 2u);
         EXPECT_NE(read_text(f.preferences_file)->find("\"featuresVersion\": 0"),
                   std::string::npos);
       }},
      {"another folder without consent is overridden",
       [&](StoreFixture& f) {
         // A folder other than the private one without real_data consent is replaced by the
         // private folder rather than failing the open.
         Preferences p;
         p.data_folder = f.home.home().string();
         p.real_data = false;
         write_preferences(f, p);
       },
       "",
       [](StoreFixture& f, const Preferences& p) {
         EXPECT_EQ(p.data_folder, f.private_folder.string());
       }},
      {"a connected folder that is gone",
       [&](StoreFixture& f) {
         // With consent but no folder on disk, opening fails instead of creating the folder.
         Preferences p;
         p.data_folder = (f.home.home() / "unmounted").string();
         p.real_data = true;
         write_preferences(f, p);
       },
       "Data folder does not exist", nullptr},
      {"a connected folder reached through a link is kept by its own path",
       [&](StoreFixture& f) {
         // The data folder is named through a symlink; after opening, the store holds the link's
         // target path.
         std::filesystem::create_directory(f.home.home() / "drive");
         std::filesystem::create_directory_symlink(f.home.home() / "drive", f.home.home() / "link");
         Preferences p;
         p.data_folder = (f.home.home() / "link").string();
         p.real_data = true;
         write_preferences(f, p);
       },
       "",
       [](StoreFixture& f, const Preferences& p) {
         EXPECT_EQ(p.data_folder, (f.home.home() / "drive").string());
       }},
      {"an unreadable preferences file stops the start",
       [](StoreFixture& f) {
         // A truncated JSON text fails the open with the parser's message, including its position.
         std::filesystem::create_directories(f.private_folder);
         write_text(f.preferences_file, "{\"dataFolder\":");
       },
       "EOF while parsing a value at line 1 column 14", nullptr},
  };
  // A fresh fixture per case keeps files from one case out of the next; verify runs only when the
  // open succeeded and the case supplies one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    c.prepare(f);
    auto store = f.open();
    EXPECT_EQ(store ? "" : store.error(), c.error);
    if (store && c.verify) c.verify(f, *get_preferences(**store));
  }
}

TEST(OpenStore, AHomeBehindALinkOpensByItsOwnPath) {
  StoreFixture f;
  // As where /home links to /var/home: the program is given the path through the link.
  const Path linked = f.home.home() / "linked-home";
  std::filesystem::create_directory_symlink(f.home.home(), linked);
  // Rebuilds the app directory's path through the link by appending its path relative to the home
  // onto the link; the store must still report the private folder by its real path and write its
  // files there.
  const Path through = linked / f.app_dir.lexically_relative(f.home.home());
  auto store = open_store(through / ".dev-data", through / "preferences.json", f.env());
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ((*store)->private_folder(), f.private_folder);
  EXPECT_EQ(*get_data_folder(**store), f.private_folder);
  EXPECT_TRUE(std::filesystem::exists(f.preferences_file));
  EXPECT_TRUE(std::filesystem::exists(f.private_folder / "tolvik-settings.json"));
}

// With the marker present, opening keeps the existing sleep file untouched, writes no focus file
// because a `.focus-timer.json.icloud` placeholder stands for it, and still seeds the missing
// settings file.
TEST(SeedPrivateFolder, LeavesPresentFilesAndPlaceholdersAlone) {
  StoreFixture f;
  std::filesystem::create_directories(f.private_folder);
  write_text(f.private_folder / ".tolvik-starter", "blank start\n");
  const std::string sleep = R"({"wakes":{"2026-11-01":420},"beds":{},"plan":null})";
  write_text(f.private_folder / "sleep-data.json", sleep);
  write_text(f.private_folder / ".focus-timer.json.icloud", "placeholder");
  ASSERT_TRUE(f.open());
  EXPECT_EQ(read_text(f.private_folder / "sleep-data.json"), sleep);
  EXPECT_FALSE(std::filesystem::exists(f.private_folder / "focus-timer.json"));
  EXPECT_TRUE(std::filesystem::exists(f.private_folder / "tolvik-settings.json"));
}

// Without the marker, data files, including a copy named with a suffix in parentheses, move into a
// sample-data folder before seeding; files that are not data files stay where they are.
TEST(SeedPrivateFolder, WithoutTheMarkerMovesDataFilesAsideFirst) {
  StoreFixture f;
  std::filesystem::create_directories(f.private_folder);
  write_text(f.private_folder / "sleep-data.json", "mine");
  write_text(f.private_folder / "sleep-data (Phone).json", "copy");
  write_text(f.private_folder / "notes.txt", "unrelated");
  ASSERT_TRUE(f.open());
  const Path aside = f.private_folder / "sample-data-20261102-110000";
  EXPECT_EQ(folder_names(aside),
            (std::vector<std::string>{"sleep-data (Phone).json", "sleep-data.json"}));
  EXPECT_EQ(read_text(aside / "sleep-data.json"), "mine");
  EXPECT_EQ(read_text(f.private_folder / "notes.txt"), "unrelated");
  EXPECT_EQ(read_text(f.private_folder / "sleep-data.json"),
            R"({"wakes":{},"beds":{},"plan":null})");
}

// A second move with the same stamp goes to a folder with "-2" appended instead of merging into or
// overwriting the first.
TEST(MoveDataFilesAside, TwoMovesInOneSecondKeepBothSets) {
  StoreFixture f;
  std::filesystem::create_directories(f.private_folder);
  const Path folder = f.private_folder;
  write_text(folder / "focus-timer.json", "first");
  ASSERT_TRUE(move_data_files_aside(f.env(), folder, "20261102-110000"));
  write_text(folder / "focus-timer.json", "second");
  // A name that is not UTF-8 moves too instead of failing the move for good.
  write_text(folder / "focus-timer (\xFF).json", "copy");
  ASSERT_TRUE(move_data_files_aside(f.env(), folder, "20261102-110000"));
  EXPECT_EQ(read_text(folder / "sample-data-20261102-110000" / "focus-timer.json"), "first");
  EXPECT_EQ(read_text(folder / "sample-data-20261102-110000-2" / "focus-timer.json"), "second");
  EXPECT_EQ(read_text(folder / "sample-data-20261102-110000-2" / "focus-timer (\xFF).json"),
            "copy");
  EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"sample-data-20261102-110000",
                                                            "sample-data-20261102-110000-2"}));
  // When no data files remain, the move succeeds and creates no folder.
  EXPECT_TRUE(move_data_files_aside(f.env(), folder, "20261102-110001"));
  EXPECT_EQ(folder_names(folder).size(), 2u) << "nothing to move makes no folder";
}

// Issues are keyed by context, so a later failure replaces an earlier one for the same context;
// the snapshot lists them as "runtime:<context>" in context order (tray before watcher), and
// recording a successful Status removes that context's entry.
TEST(DataStore, RuntimeIssuesAreKeptPerContextAndListedInTheSnapshot) {
  StoreFixture f;
  auto store = f.open();
  ASSERT_TRUE(store);
  record_runtime_issue(**store, "watcher", fail("old"));
  record_runtime_issue(**store, "watcher", fail("newer"));
  record_runtime_issue(**store, "tray", fail("no tray"));
  Result<Snapshot> snapshot = load_snapshot(**store);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->issues,
            (std::vector<DataIssue>{{"runtime:tray", "no tray"}, {"runtime:watcher", "newer"}}));
  record_runtime_issue(**store, "watcher", Status{});
  snapshot = load_snapshot(**store);
  EXPECT_EQ(snapshot->issues, (std::vector<DataIssue>{{"runtime:tray", "no tray"}}));
}

// A failure returned as a value leaves the store usable, while an exception thrown with the guard
// held poisons it: every later locking call returns the poisoned error, and recording an issue
// neither blocks nor throws.
TEST(DataStore, OnlyAnExceptionInsideTheLockPoisonsIt) {
  StoreFixture f;
  auto opened = f.open();
  ASSERT_TRUE(opened);
  DataStore& store = **opened;
  Preferences elsewhere = *get_preferences(store);
  elsewhere.data_folder = "/nowhere";
  EXPECT_FALSE(check_data_folder(store, elsewhere));
  EXPECT_TRUE(get_preferences(store)) << "a failure returned as a value leaves it usable";

  EXPECT_THROW(
      {
        auto guard = lock_store(store);
        ASSERT_TRUE(guard);
        throw std::runtime_error("broken invariant");
      },
      std::runtime_error);
  EXPECT_EQ(get_preferences(store).error(), "DataStore mutex poisoned");
  EXPECT_EQ(load_snapshot(store).error(), "DataStore mutex poisoned");
  EXPECT_EQ(get_data_folder(store).error(), "DataStore mutex poisoned");
  record_runtime_issue(store, "tray", fail("dropped"));  // must not block or throw
}

// Four threads each record ten issues under their own context and load snapshots in between;
// because each context keeps only its latest issue, 4 × 10 records leave 4 issues, the last being
// context-3 with "failed 9".
TEST(DataStore, ConcurrentCallersAreSerialised) {
  StoreFixture f;
  auto store = f.open();
  ASSERT_TRUE(store);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        record_runtime_issue(**store, "context-" + std::to_string(t),
                             fail("failed " + std::to_string(i)));
        if (!load_snapshot(**store)) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const Result<Snapshot> snapshot = load_snapshot(**store);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->issues.size(), 4u);
  EXPECT_EQ(snapshot->issues.back(), (DataIssue{"runtime:context-3", "failed 9"}));
}

// Only the first hook is kept; the second registration is ignored. The first notify passes equal
// focus data and calls nothing; after a day is added, the second notify calls the hook once.
TEST(DataStore, FocusHookIsSetOnceAndToldOnlyOfChanges) {
  StoreFixture f;
  auto store = f.open();
  ASSERT_TRUE(store);
  int first = 0, second = 0;
  set_focus_hook(**store, [&](const Preferences&, const FocusData&, const FocusData&) { ++first; });
  set_focus_hook(**store,
                 [&](const Preferences&, const FocusData&, const FocusData&) { ++second; });
  FocusData before, after;
  notify_focus_hook(**store, Preferences{}, before, after);
  after.days["2026-11-02"] = {1, 25};
  notify_focus_hook(**store, Preferences{}, before, after);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

// The check normalises the path before comparing it with the private folder, so a trailing
// separator or a "./" component still matches, while a sibling name that merely starts with the
// private path does not. Other folders need consent and must already exist.
TEST(CheckDataFolder, ConsentAndExistence) {
  StoreFixture f;
  auto store = f.open();
  ASSERT_TRUE(store);
  // Drive is created here so that the connected cases point at an existing folder, leaving "Gone"
  // as the only missing one.
  std::filesystem::create_directory(f.home.home() / "Drive");
  struct Case {
    std::string name;
    std::string folder;
    bool real_data;
    std::string error;
  };
  const Case cases[] = {
      {"private folder", f.private_folder.string(), false, ""},
      {"empty", "", false, "Choose a data folder"},
      {"private folder with a trailing separator", f.private_folder.string() + "/", false, ""},
      {"private folder with a \"./\" component",
       (f.private_folder.parent_path() / "." / f.private_folder.filename()).string(), false, ""},
      {"a folder beside the private folder", f.private_folder.string() + "-2", false,
       "Non-sandbox folders require explicit real-data consent"},
      {"connected with consent", (f.home.home() / "Drive").string(), true, ""},
      {"connected without consent", (f.home.home() / "Drive").string(), false,
       "Non-sandbox folders require explicit real-data consent"},
      {"missing", (f.home.home() / "Gone").string(), true,
       "Select an existing data folder; Tolvik will not create it"},
      {"relative", "Drive", true, "Folder must be absolute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the store's current preferences and changes only the folder and the
    // consent flag.
    Preferences p = *get_preferences(**store);
    p.data_folder = c.folder;
    p.real_data = c.real_data;
    const Result<Path> status = check_data_folder(**store, p);
    EXPECT_EQ(status ? "" : status.error(), c.error);
  }
}

}  // namespace
}  // namespace tolvik
