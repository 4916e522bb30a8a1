/*
 * Tests that scanning a connected data folder turns its files into a LoadedFolder, and that it
 * sorts placeholders, conflict copies, malformed or oversized files and colliding names into
 * issues and conflicts without writing anything. ConnectedFixture keeps a folder beside the
 * private one and names it in the preferences. Its scan calls scan_data_folder directly. Its
 * open_connected writes those preferences and opens a DataStore, so that load_snapshot and
 * commit_files work on the same folder. Hooks on the fixture's filesystem change files between a
 * scan's listing and its reads. The later tests check that load_snapshot settles an expired focus
 * timer in one commit, refuses to overwrite a concurrent edit, and holds back that repair while a
 * data issue is open.
 */
#include "store/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/documents.hpp"
#include "store/files.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::folder_names;
using testing::FsOp;
using testing::read_text;
using testing::StoreFixture;
using testing::write_text;

// A connected data folder beside the private one, named in the preferences with consent.
struct ConnectedFixture : StoreFixture {
  // The data folder sits under the fixture's home as "Drive" and is created in the constructor, so
  // an empty folder exists before any write.
  Path folder = home.home() / "Drive";
  // Set by open_connected and kept for the fixture's lifetime, so the DataStore reference it
  // returns stays valid for the rest of the test.
  std::shared_ptr<DataStore> store;

  ConnectedFixture() { std::filesystem::create_directories(folder); }
  void write(const std::string& name, const std::string& text) { write_text(folder / name, text); }
  // Built afresh on each call with the same folder, real_data and features_version, so scan and
  // open_connected see identical preferences.
  Preferences preferences() const {
    Preferences p;
    p.data_folder = folder.string();
    p.real_data = true;
    p.features_version = 2;
    return p;
  }
  // Runtime issues passed here come back at the end of the loaded issues, after any data issues,
  // as the table test expects.
  Result<LoadedFolder> scan(const RuntimeIssues& runtime = {}) {
    return scan_data_folder(env(), preferences(), runtime);
  }
  // Must be called before any step that needs a DataStore. The preferences file is written into
  // the private folder first, so that open() finds the connected folder. An open failure becomes
  // an exception so that the test stops there.
  DataStore& open_connected() {
    std::filesystem::create_directories(private_folder);
    write_text(preferences_file, json::to_pretty(preferences()));
    auto opened = open();
    if (!opened) throw std::runtime_error(opened.error());
    store = *opened;
    return *store;
  }
};

// The session map is left empty and the timer is a running "focus" timer. Its end is start plus
// minutes in milliseconds, so 25 minutes from start 0 ends at 1,500,000.
FocusData focus_with_timer(std::int64_t start, std::uint32_t minutes,
                           std::optional<std::string> task) {
  FocusData focus;
  focus.sessions = FocusSessions{};
  focus.state = TimerState{"focus", minutes, start, start + minutes * 60'000, std::move(task)};
  return focus;
}

// Opening the store and loading a snapshot must also leave the folder empty, so the defaults are
// never written back.
TEST(ScanDataFolder, EmptyFolderGivesDefaultsAndWritesNothing) {
  ConnectedFixture f;
  Result<LoadedFolder> loaded = f.scan();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->settings, default_settings());
  EXPECT_EQ(loaded->spaces, default_spaces_file());
  EXPECT_TRUE(loaded->issues.empty());
  EXPECT_TRUE(loaded->conflicts.empty());
  EXPECT_TRUE(loaded->file_texts.empty());
  ASSERT_TRUE(load_snapshot(f.open_connected()));
  EXPECT_TRUE(folder_names(f.folder).empty());
}

// Each case gets a fresh folder and is scanned with one runtime issue, which must come after
// whatever issues the files themselves produce.
TEST(ScanDataFolder, SortsFilesCopiesAndPlaceholdersIntoIssuesAndConflicts) {
  const std::string focus = R"({"state":null,"days":{},"sessions":{}})";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<DataIssue> issues;
    std::vector<ConflictCopy> conflicts;
  };
  // Placeholders are hidden ".icloud" files named after the file they stand for, and a copy
  // together with its own placeholder reports once. In the cap cases, "{}" plus kReadCap - 1
  // spaces is kReadCap + 1 bytes and is refused, while "{}" plus kReadCap - 2 spaces is exactly
  // kReadCap bytes and is read.
  const Case cases[] = {
      {"placeholder alone",
       {{".tolvik-spaces.json.icloud", "x"}},
       {{"tolvik-spaces.json",
         "iCloud placeholder is not downloaded; choose Keep Downloaded and retry"}},
       {}},
      {"a sound conflict copy",
       {{"focus-timer.json", focus}, {"focus-timer (1).json", focus}},
       {},
       {{"focus-timer (1).json", "focus-timer.json"}}},
      {"a malformed conflict copy",
       {{"focus-timer (1).json", "{\"days\":{}}"}},
       {{"focus-timer (1).json", "Missing required state"}},
       {{"focus-timer (1).json", "focus-timer.json"}}},
      {"a copy and its placeholder are one conflict",
       {{"sleep-data (2).json", R"({"wakes":{},"beds":{},"plan":null})"},
        {".sleep-data (2).json.icloud", "x"}},
       {},
       {{"sleep-data (2).json", "sleep-data.json"}}},
      {"a copy only as placeholder",
       {{".sleep-data (2).json.icloud", "x"}},
       {{"sleep-data (2).json",
         "iCloud placeholder is not downloaded; choose Keep Downloaded and retry"}},
       {{"sleep-data (2).json", "sleep-data.json"}}},
      {"daily logs: an unused id is checked, a capital D is ignored",
       {{"daily-log-Unused.json", "[\"not a date\"]"}, {"Daily-log-x.json", "garbage"}},
       {{"daily-log-Unused.json", "Invalid calendar date"}},
       {}},
      {"a managed file over the cap",
       {{"daily-log-Big.json", "{}" + std::string(kReadCap - 1, ' ')}},
       {{"daily-log-Big.json", "Not a regular file or file exceeds 8 MiB"}},
       {}},
      {"a managed file at the cap",
       {{"daily-log-Big.json", "{}" + std::string(kReadCap - 2, ' ')}},
       {},
       {}},
      {"missing state",
       {{"focus-timer.json", R"({"days":{}})"}},
       {{"focus-timer.json", "Missing required state"}},
       {}},
      {"null sessions",
       {{"focus-timer.json", R"({"state":null,"days":{},"sessions":null})"}},
       {{"focus-timer.json", "Optional focus fields cannot be null"}},
       {}},
      {"null task",
       {{"focus-timer.json",
         R"({"state":{"type":"focus","minutes":25,"start":0,"end":1500000,"task":null},"days":{}})"}},
       {{"focus-timer.json", "Optional task cannot be null"}},
       {}},
      {"missing plan",
       {{"sleep-data.json", R"({"wakes":{},"beds":{}})"}},
       {{"sleep-data.json", "Missing required plan"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedFixture f;
    for (const auto& [name, text] : c.files) f.write(name, text);
    Result<LoadedFolder> loaded = f.scan({{"runtime:tray", "no tray"}});
    ASSERT_TRUE(loaded) << loaded.error();
    // The expected list is the case's own issues followed by the runtime issue.
    std::vector<DataIssue> issues = c.issues;
    issues.push_back({"runtime:tray", "no tray"});
    EXPECT_EQ(loaded->issues, issues);
    EXPECT_EQ(loaded->conflicts, c.conflicts);
  }
}

// A daily log written as a plain list of days is read as a map from each day to every task in the
// settings' habits, here Read and Walk.
TEST(ScanDataFolder, ListFormLogsBecomeMapsOfTheOwnersTasks) {
  ConnectedFixture f;
  Settings settings = default_settings();
  settings.habits.tasks = {"Read", "Walk"};
  f.write("tolvik-settings.json", document_text(settings));
  f.write("daily-log-Daily_Tasks.json", R"(["2026-11-02"])");
  Result<LoadedFolder> loaded = f.scan();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->issues.empty());
  EXPECT_EQ(loaded->daily_log, (DailyLog{{"2026-11-02", {"Read", "Walk"}}}));
  EXPECT_EQ(loaded->file_texts.count("daily-log-Daily_Tasks.json"), 1u);
}

// The first hook deletes the copy after it was listed but before it is read, which gives one
// "Conflict disappeared" issue and no conflict. The second hook writes a new copy only after the
// listing, so only the second scan reports it as a conflict.
TEST(ScanDataFolder, ConflictCopiesComingAndGoingMidScan) {
  ConnectedFixture f;
  const std::string sleep = R"({"wakes":{},"beds":{},"plan":null})";
  f.write("sleep-data (1).json", sleep);
  // Gone between the listing and its read.
  f.fs.before(
      FsOp::read, 1, [&] { std::filesystem::remove(f.folder / "sleep-data (1).json"); },
      "sleep-data (1).json");
  // New after the listing: the next scan sees it.
  f.fs.before(
      FsOp::read, 1, [&] { f.write("sleep-data (2).json", sleep); }, "sleep-data.json");
  Result<LoadedFolder> loaded = f.scan();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->issues,
            (std::vector<DataIssue>{{"sleep-data (1).json", "Conflict disappeared"}}));
  loaded = f.scan();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->issues.empty());
  EXPECT_EQ(loaded->conflicts,
            (std::vector<ConflictCopy>{{"sleep-data (2).json", "sleep-data.json"}}));
}

// 0xFF is not valid UTF-8, so the shown name carries U+FFFD in its place. raw_names maps that
// shown name back to the bytes on disk, and the file is read through those bytes.
TEST(ScanDataFolder, ANameThatIsNotUtf8IsShownLossyAndReadRaw) {
  ConnectedFixture f;
  f.write("sleep-data (\xFF).json", R"({"wakes":{},"beds":{},"plan":null})");
  Result<LoadedFolder> loaded = f.scan();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->issues.empty()) << loaded->issues.front().message;
  ASSERT_EQ(loaded->conflicts.size(), 1u);
  EXPECT_EQ(loaded->conflicts[0].file, "sleep-data (\uFFFD).json");
  EXPECT_EQ(loaded->raw_names.at("sleep-data (\uFFFD).json"), "sleep-data (\xFF).json");
}

// A backslash in a listed name is matched like any other character: the copy still pairs with
// sleep-data.json and the daily log's text is read.
TEST(ScanDataFolder, ABackslashInAListedNameIsAnOrdinaryCharacterHere) {
  ConnectedFixture f;
  const std::string sleep = R"({"wakes":{},"beds":{},"plan":null})";
  f.write("sleep-data.json", sleep);
  f.write("daily-log-a\\b.json", "{}");
  f.write("sleep-data (a\\b).json", sleep);
  Result<LoadedFolder> loaded = f.scan();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->issues.empty()) << loaded->issues.front().message;
  EXPECT_EQ(loaded->conflicts,
            (std::vector<ConflictCopy>{{"sleep-data (a\\b).json", "sleep-data.json"}}));
  EXPECT_EQ(loaded->file_texts.count("daily-log-a\\b.json"), 1u);

  // The full backup before a commit copies them too, rather than refusing the commit.
  DataStore& store = f.open_connected();
  // The commit runs under the store lock, given sleep-data.json's scanned text and its
  // replacement.
  Result<StoreGuard> guard = lock_store(store);
  ASSERT_TRUE(guard);
  const Preferences preferences = (*guard)->preferences;
  const std::string new_sleep = R"({"wakes":{"2026-11-02":420},"beds":{},"plan":null})";
  ASSERT_TRUE(commit_files(store.env(), **guard, preferences, {{"sleep-data.json", sleep}},
                           {{"sleep-data.json", new_sleep}}));
  // The commit makes exactly one backup folder, and the backslash-named daily log is copied into
  // it unchanged.
  const std::vector<std::string> backups = folder_names(f.folder / ".tolvik-backups");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(read_text(f.folder / ".tolvik-backups" / backups[0] / "daily-log-a\\b.json"), "{}");
  // A request's name keeps refusing it.
  EXPECT_EQ(
      commit_files(store.env(), **guard, preferences, {}, {{"daily-log-c\\d.json", "{}"}}).error(),
      "Unsafe file name");
}

// 0xFF and 0xFE both show as U+FFFD, so each pair of names collides and yields one issue under the
// shown name. The sleep copy is still reported once as a conflict.
TEST(ScanDataFolder, TwoNamesThatReadTheSameAreBothShown) {
  ConnectedFixture f;
  const std::string sleep = R"({"wakes":{},"beds":{},"plan":null})";
  f.write("daily-log-\xFF.json", "{}");
  f.write("daily-log-\xFE.json", "{}");
  f.write("sleep-data (\xFF).json", sleep);
  f.write("sleep-data (\xFE).json", sleep);
  // A copy and its own placeholder are one file.
  f.write(".sleep-data (\xFF).json.icloud", "");
  Result<LoadedFolder> loaded = f.scan();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->conflicts,
            (std::vector<ConflictCopy>{{"sleep-data (\uFFFD).json", "sleep-data.json"}}));
  std::vector<DataIssue> expected = {
      {"sleep-data (\uFFFD).json", "Another file's name reads the same; rename one of them"},
      {"daily-log-\uFFFD.json", "Another file's name reads the same; rename one of them"}};
  // The order of issues is not part of what is checked, so both lists are sorted by file name
  // before comparing.
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.file < b.file; });
  std::vector<DataIssue> issues = loaded->issues;
  std::sort(issues.begin(), issues.end(),
            [](const auto& a, const auto& b) { return a.file < b.file; });
  EXPECT_EQ(issues, expected);
}

TEST(BuildSnapshot, SettlesAnExpiredTimerAndTicksItsThresholdInOneCommit) {
  ConnectedFixture f;
  Settings settings = default_settings();
  settings.habits.tasks = {"Read"};
  settings.habits.focus_thresholds = {{"Read", 25}};
  f.write("tolvik-settings.json", document_text(settings));
  // The timer started two hours before the fixture's now and runs 25 minutes, so it has long
  // expired. Settling it adds 25 minutes to the day, which meets Read's threshold of 25 and ticks
  // Read in the daily log.
  const std::int64_t start = f.now - 2 * 3'600'000;
  f.write("focus-timer.json", document_text(focus_with_timer(start, 25, "Read")));
  f.write("daily-log-Daily_Tasks.json", "{}");
  DataStore& store = f.open_connected();
  int hook_calls = 0;
  // The hook must fire exactly once, seeing the running timer before the repair and no timer after
  // it.
  set_focus_hook(store, [&](const Preferences&, const FocusData& before, const FocusData& after) {
    ++hook_calls;
    EXPECT_TRUE(before.state.has_value());
    EXPECT_FALSE(after.state.has_value());
  });

  Result<Snapshot> snapshot = load_snapshot(store);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_TRUE(snapshot->issues.empty());
  EXPECT_FALSE(snapshot->focus.state);
  EXPECT_EQ(snapshot->focus.days.at("2026-11-02").minutes, 25u);
  EXPECT_EQ(snapshot->daily_log, (DailyLog{{"2026-11-02", {"Read"}}}));
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), document_text(snapshot->focus));
  EXPECT_EQ(read_text(f.folder / "daily-log-Daily_Tasks.json"), document_text(snapshot->daily_log));
  // A connected folder: one full backup, and one of the two files written together.
  EXPECT_EQ(folder_names(f.folder / ".tolvik-backups").size(), 2u);

  ASSERT_TRUE(load_snapshot(store));
  EXPECT_EQ(hook_calls, 1) << "nothing left to repair";
}

// The phone edit lands on the second read of focus-timer.json. The snapshot still loads, the
// phone's text stays on disk, the refusal shows as a "recovery" issue, and no backups folder is
// made.
TEST(BuildSnapshot, RefusesToOverwriteAnEditMadeAfterTheScan) {
  ConnectedFixture f;
  const std::string expired = document_text(focus_with_timer(f.now - 3'600'000, 25, std::nullopt));
  f.write("focus-timer.json", expired);
  DataStore& store = f.open_connected();
  const std::string phone = document_text(focus_with_timer(f.now - 60'000, 50, std::nullopt));
  // The scan reads the file once; the commit's first look is the second read.
  f.fs.before(
      FsOp::read, 2, [&] { f.write("focus-timer.json", phone); }, "focus-timer.json");
  Result<Snapshot> snapshot = load_snapshot(store);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->issues,
            (std::vector<DataIssue>{
                {"recovery", "File changed during mutation; retry to include the phone edit"}}));
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), phone);
  EXPECT_FALSE(std::filesystem::exists(f.folder / ".tolvik-backups"));
}

// With a malformed copy present, the expired timer is left exactly as written. With only a runtime
// issue recorded, the timer is settled and the file changes.
TEST(BuildSnapshot, ADataIssueBlocksRepairsButRuntimeIssuesDoNot) {
  for (const bool malformed_copy : {true, false}) {
    SCOPED_TRACE(malformed_copy ? "malformed copy" : "runtime issue only");
    ConnectedFixture f;
    const std::string expired =
        document_text(focus_with_timer(f.now - 3'600'000, 25, std::nullopt));
    f.write("focus-timer.json", expired);
    if (malformed_copy) f.write("sleep-data (1).json", "{");
    DataStore& store = f.open_connected();
    record_runtime_issue(store, "watcher", fail("inotify limit"));
    ASSERT_TRUE(load_snapshot(store));
    EXPECT_EQ(read_text(f.folder / "focus-timer.json") == expired, malformed_copy);
  }
}

// Worked case: the existing day keeps Walk and Read in their order and gains only Sketch, while a
// day absent from the log is added whole.
TEST(AddThresholdTasks, AppendsOnlyMissingEntries) {
  DailyLog log = {{"2026-11-02", {"Walk", "Read"}}};
  add_threshold_tasks(log, {{"2026-11-02", {"Read", "Sketch"}}, {"2026-11-03", {"Read"}}});
  EXPECT_EQ(log, (DailyLog{{"2026-11-02", {"Walk", "Read", "Sketch"}}, {"2026-11-03", {"Read"}}}));
}

}  // namespace
}  // namespace tolvik
