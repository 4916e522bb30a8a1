/*
 * Tests resolve_conflict_copy, which settles a sync conflict copy such as "sleep-data (1).json"
 * against its managed file by merging or discarding it, and also tests merge_sleep_values.
 * ConflictFixture opens a DataStore over the fixture's private folder; each test writes files
 * there, calls the resolver and reads the folder back. Merges follow a rule per kind of file:
 * focus ledgers join sessions, habit logs join dates, sleep joins dates whose values agree, and
 * settings and spaces accept only a copy that agrees. A refused request or merge leaves every file
 * as it was, and a successful one removes the copy.
 */
#include "store/conflicts.hpp"

#include <gtest/gtest.h>

#include "focus/ledger.hpp"
#include "store/documents.hpp"
#include "store/paths.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::folder_names;
using testing::FsOp;
using testing::read_text;
using testing::StoreFixture;
using testing::write_text;

// One hour in milliseconds, the unit of every time value here.
constexpr std::int64_t kHour = 3'600'000;
// 2026-11-01 10:00 UTC, 11:00 in the fixture's zone.
constexpr std::int64_t kYesterday = testing::kFixtureNow - 24 * kHour;

// Builds a finished session of the given length. Its fourth field is start plus the length in
// milliseconds, so 25 minutes adds 1'500'000.
FocusSession session_at(std::int64_t start, std::uint32_t minutes = 25) {
  return {"focus", minutes, minutes, start + minutes * 60'000, "2026-11-01", std::nullopt};
}

// Sessions are keyed by their start time as a decimal string. A ledger that fails validation
// throws, so a broken test input cannot pass as a merge result.
FocusData ledger(std::vector<std::pair<std::int64_t, FocusSession>> sessions) {
  FocusData focus;
  focus.sessions = FocusSessions{};
  focus.baseline = FocusDays{};
  for (auto& [start, session] : sessions) {
    focus.sessions->emplace(std::to_string(start), std::move(session));
  }
  if (!validate_focus_ledger(focus, 25)) throw std::runtime_error("bad test ledger");
  return focus;
}

// Builds a file with only per-day totals and no session ledger, the form whose merge against a
// ledger is refused when the baselines differ.
std::string legacy_focus(std::uint32_t count, std::uint32_t minutes) {
  FocusData focus;
  focus.days["2026-10-30"] = FocusDay{count, minutes};
  return document_text(focus);
}

// Builds an empty ledger whose timer started at start and runs for 25 minutes.
std::string running(std::int64_t start) {
  FocusData focus = ledger({});
  focus.state = TimerState{"focus", 25, start, start + 25 * 60'000, std::nullopt};
  return document_text(focus);
}

std::string sleep_text(MinutesByDate wakes, std::optional<SleepPlan> plan = std::nullopt) {
  return document_text(SleepData{std::move(wakes), {}, std::move(plan)});
}

// A private folder with one space whose habit log is "daily-log-Work.json".
struct ConflictFixture : StoreFixture {
  // Opened once in the constructor; a failed open throws, so every test starts with a working
  // store.
  std::shared_ptr<DataStore> store;
  ConflictFixture() {
    auto opened = open();
    if (!opened) throw std::runtime_error(opened.error());
    store = *opened;
  }
  void write(const std::string& name, const std::string& text) {
    write_text(private_folder / name, text);
  }
  std::optional<std::string> read(const std::string& name) const {
    return read_text(private_folder / name);
  }
  // Adds a space whose habit log id is Work, with the tasks Plan and Ship, so a list-form
  // daily-log-Work copy has tasks to tick.
  void add_work_space() {
    SpacesFile spaces = default_spaces_file();
    Space space;
    space.id = "work";
    space.name = "Work";
    space.color = "#112233";
    space.habits.title = "Work tasks";
    space.habits.log_id = "Work";
    space.habits.start_date = "2026-01-01";
    space.habits.tasks = {"Plan", "Ship"};
    spaces.spaces.push_back(space);
    write(std::string(kSpacesFile), document_text(spaces));
  }
  std::vector<std::string> backups() const {
    return folder_names(private_folder / std::string(kBackupRoot));
  }
};

TEST(ResolveConflict, MergesByTheRuleOfEachKind) {
  const std::string settings_text = document_text(default_settings());
  const FocusSession a = session_at(kYesterday);
  const FocusSession b = session_at(kYesterday + kHour);
  Settings other_settings = default_settings();
  other_settings.focus.block_minutes = 50;
  SpacesFile other_spaces = default_spaces_file();
  other_spaces.main.name = "Home";

  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> canonical;  // files before (none: seeded)
    std::string copy;
    std::string copy_text;
    std::string error;             // empty: the merge succeeds
    std::string merged_file = {};  // checked after a success
    std::string merged_text = {};
  };
  // The main-log merge keeps the file's entries first and adds the copy's missing ones, so ["First
  // habit"] merged with ["Stretch","First habit"] gives ["First habit","Stretch"]. A list of dates
  // ticks every task of the log's owner.
  const Case cases[] = {
      {"focus: a copy holding a subset rewrites the file with its days recomputed",
       {{"focus-timer.json", document_text(ledger({{kYesterday, a}, {kYesterday + kHour, b}}))}},
       "focus-timer (1).json",
       document_text(ledger({{kYesterday, a}})),
       "",
       "focus-timer.json",
       document_text(ledger({{kYesterday, a}, {kYesterday + kHour, b}}))},
      {"focus: sessions of both sides are joined",
       {{"focus-timer.json", document_text(ledger({{kYesterday, a}}))}},
       "focus-timer (1).json",
       document_text(ledger({{kYesterday + kHour, b}})),
       "",
       "focus-timer.json",
       document_text(ledger({{kYesterday, a}, {kYesterday + kHour, b}}))},
      {"focus: a legacy file against a ledger with another baseline",
       {{"focus-timer.json", legacy_focus(2, 50)}},
       "focus-timer (1).json",
       document_text(ledger({{kYesterday, a}})),
       "Different legacy baselines; automatic focus merge would lose or double credit"},
      {"focus: two different running timers",
       {{"focus-timer.json", running(testing::kFixtureNow)}},
       "focus-timer (1).json",
       running(testing::kFixtureNow - 60'000),
       "Both copies have different running timers"},
      {"focus: one session key with two contents",
       {{"focus-timer.json", document_text(ledger({{kYesterday, a}}))}},
       "focus-timer (1).json",
       document_text(ledger({{kYesterday, session_at(kYesterday, 30)}})),
       "Same session key has different content; manual review needed"},
      {"main log: entries of the copy are appended per date",
       {{"daily-log-Daily_Tasks.json", R"({"2026-11-01":["First habit"]})"}},
       "daily-log-Daily_Tasks (1).json",
       R"({"2026-11-01":["Stretch","First habit"],"2026-11-02":["First habit"]})",
       "",
       "daily-log-Daily_Tasks.json",
       "{\n  \"2026-11-01\": [\n    \"First habit\",\n    \"Stretch\"\n  ],\n"
       "  \"2026-11-02\": [\n    \"First habit\"\n  ]\n}"},
      {"main log in list form ticks the main tasks",
       {},
       "daily-log-Daily_Tasks(2).json",
       R"(["2026-11-01"])",
       "",
       "daily-log-Daily_Tasks.json",
       "{\n  \"2026-11-01\": [\n    \"First habit\"\n  ]\n}"},
      {"a space's log in list form ticks the space's own tasks",
       {},
       "daily-log-Work (1).json",
       R"(["2026-11-01"])",
       "",
       "daily-log-Work.json",
       "{\n  \"2026-11-01\": [\n    \"Plan\",\n    \"Ship\"\n  ]\n}"},
      {"sleep: dates are joined and equal values agree",
       {{"sleep-data.json", sleep_text({{"2026-11-01", 420}})}},
       "sleep-data (1).json",
       sleep_text({{"2026-11-01", 420}, {"2026-11-02", 400}}),
       "",
       "sleep-data.json",
       sleep_text({{"2026-11-01", 420}, {"2026-11-02", 400}})},
      {"sleep: one date with two wake times",
       {{"sleep-data.json", sleep_text({{"2026-11-01", 425}})}},
       "sleep-data (1).json",
       sleep_text({{"2026-11-01", 420}}),
       "Different sleep values for the same date; manual review needed"},
      {"sleep: a plan joins a file without one, two plans must agree",
       {{"sleep-data.json", sleep_text({}, SleepPlan{"2026-10-01", 420, 1380})}},
       "sleep-data (1).json",
       sleep_text({}, SleepPlan{"2026-10-02", 420, 1380}),
       "Different sleep plans; manual review needed"},
      {"settings: an identical copy rewrites the file pretty",
       {{"tolvik-settings.json", json::to_compact(default_settings())}},
       "tolvik-settings (1).json",
       settings_text,
       "",
       "tolvik-settings.json",
       settings_text},
      {"settings: any differing value refuses",
       {{"tolvik-settings.json", settings_text}},
       "tolvik-settings (1).json",
       document_text(other_settings),
       "Settings differ; select the desired values manually before discarding"},
      {"spaces: with the file missing a copy of the defaults merges",
       {},
       "tolvik-spaces (1).json",
       json::to_compact(default_spaces_file()),
       "",
       "tolvik-spaces.json",
       document_text(default_spaces_file())},
      {"spaces: with the file missing any other copy refuses",
       {},
       "tolvik-spaces (1).json",
       document_text(other_spaces),
       "Spaces differ; pick the copy you want and discard the other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConflictFixture f;
    // Settings carry the main log's start date: keep the seeded ones unless the case sets them.
    if (c.name.find("space's") != std::string::npos) f.add_work_space();
    for (const auto& [name, text] : c.canonical) f.write(name, text);
    f.write(c.copy, c.copy_text);
    // Records the text of every file before the call, for the check that a refused merge changed
    // nothing.
    const std::vector<std::string> before = folder_names(f.private_folder);
    std::map<std::string, std::optional<std::string>> texts;
    for (const std::string& name : before) texts[name] = f.read(name);

    // On success the resolver gives a fresh Snapshot, whose conflict list must be empty once the
    // copy is gone.
    Result<Snapshot> resolved = resolve_conflict_copy(*f.store, c.copy, "merge");
    if (c.error.empty()) {
      ASSERT_TRUE(resolved) << resolved.error();
      EXPECT_TRUE(resolved->conflicts.empty());
      // The copy is removed, and the managed file holds the merged text in pretty form.
      EXPECT_EQ(f.read(c.copy), std::nullopt);
      EXPECT_EQ(f.read(c.merged_file), c.merged_text);
    } else {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error(), c.error);
      // A refused merge leaves every file, the copy included, exactly as it was.
      for (const std::string& name : before) EXPECT_EQ(f.read(name), texts[name]) << name;
    }
  }
}

TEST(ResolveConflict, BacksUpTheCopyAndItsFileBeforeAnythingChanges) {
  ConflictFixture f;
  f.write("sleep-data (1).json", sleep_text({{"2026-11-01", 420}}));
  // Discard still backs up first: the whole folder, then the copy together with its managed file.
  ASSERT_TRUE(resolve_conflict_copy(*f.store, "sleep-data (1).json", "discard"));
  EXPECT_EQ(f.read("sleep-data (1).json"), std::nullopt);
  // The full backup of the folder, then the copy and its managed file alone (the snapshot
  // afterwards may add a backup of its own repairs).
  const Path root = f.private_folder / std::string(kBackupRoot);
  std::vector<std::vector<std::string>> contents;
  for (const std::string& backup : f.backups()) contents.push_back(folder_names(root / backup));
  const std::vector<std::string> full = {"daily-log-Daily_Tasks.json", "focus-timer.json",
                                         "sleep-data (1).json", "sleep-data.json",
                                         "tolvik-settings.json"};
  const std::vector<std::string> copy_and_file = {"sleep-data (1).json", "sleep-data.json"};
  // The full backup holds the copy as well, listed alongside the managed files.
  EXPECT_NE(std::find(contents.begin(), contents.end(), full), contents.end());
  std::optional<Path> named;
  for (const std::string& backup : f.backups()) {
    // Finds the backup holding just the copy and its file by its contents, not its position, since
    // the snapshot taken afterwards may add other backups.
    if (folder_names(root / backup) == copy_and_file) named = root / backup;
  }
  ASSERT_TRUE(named);
  // The discarded copy's text survives in that backup.
  EXPECT_EQ(read_text(*named / "sleep-data (1).json"), sleep_text({{"2026-11-01", 420}}));
}

TEST(ResolveConflict, DiscardWorksWhereMergeIsRefused) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string copy;
    std::string merge_error;
  };
  // Merge needs a readable copy and a folder without malformed files, so a placeholder standing in
  // for the copy, a malformed copy or any other malformed file refuses it.
  const Case cases[] = {
      {"a copy present only as a placeholder",
       {{".focus-timer (1).json.icloud", "cloud"}},
       "focus-timer (1).json",
       "Download the conflict copy before merging"},
      {"a malformed copy",
       {{"sleep-data (1).json", "{\"wakes\":{}}"}},
       "sleep-data (1).json",
       "Fix malformed files before merging"},
      {"another file with an issue",
       {{"sleep-data (1).json", sleep_text({})}, {"daily-log-Other.json", "[\"x\"]"}},
       "sleep-data (1).json",
       "Fix malformed files before merging"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConflictFixture f;
    for (const auto& [name, text] : c.files) f.write(name, text);
    const std::string sleep_before = *f.read("sleep-data.json");
    Result<Snapshot> merged = resolve_conflict_copy(*f.store, c.copy, "merge");
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error(), c.merge_error);
    // The refused merge leaves the first file and the managed sleep file unchanged.
    EXPECT_EQ(f.read(c.files[0].first), c.files[0].second);
    EXPECT_EQ(f.read("sleep-data.json"), sleep_before);

    Result<Snapshot> discarded = resolve_conflict_copy(*f.store, c.copy, "discard");
    ASSERT_TRUE(discarded) << discarded.error();
    // Discard removes the copy, or in the first case the placeholder file itself.
    EXPECT_EQ(f.read(c.files[0].first), std::nullopt);
    EXPECT_TRUE(discarded->conflicts.empty());
  }
}

TEST(ResolveConflict, RefusesBadRequestsWithoutTouchingAFile) {
  struct Case {
    std::string name;
    std::string file;
    std::string action;
    std::string error;
  };
  const Case cases[] = {
      {"empty name", "", "discard", "Unsafe file name"},
      {"a parent folder", "../sleep-data (1).json", "discard", "Unsafe file name"},
      {"a folder separator", "a/sleep-data (1).json", "merge", "Unsafe file name"},
      {"dot dot", "..", "discard", "Unsafe file name"},
      {"a backslash", "a\\b", "discard", "Unsafe file name"},
      {"a backslash in a copy's name that is not listed", "sleep-data (1)\\..\\x.json", "discard",
       "Unsafe file name"},
      {"unknown action", "sleep-data (1).json", "Merge", "Unknown conflict action"},
      {"a managed file is no copy", "sleep-data.json", "discard", "Unknown conflict copy"},
      {"a file that is no copy", "notes.json", "discard", "Unknown conflict copy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConflictFixture f;
    f.write("sleep-data (1).json", sleep_text({}));
    const std::vector<std::string> before = folder_names(f.private_folder);
    Result<Snapshot> resolved = resolve_conflict_copy(*f.store, c.file, c.action);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), c.error);
    // No refusal changes either the folder listing or the existing copy.
    EXPECT_EQ(folder_names(f.private_folder), before);
    EXPECT_EQ(f.read("sleep-data (1).json"), sleep_text({}));
  }
}

TEST(ResolveConflict, ACopyWithABackslashInItsNameCanBeResolved) {
  // A backslash inside a name that the folder actually lists is allowed, unlike the unlisted name
  // refused in the test above.
  const std::string copy = "sleep-data (Jo\\Phone).json";
  for (const char* action : {"merge", "discard"}) {
    SCOPED_TRACE(action);
    ConflictFixture f;
    f.write(copy, sleep_text({{"2026-11-01", 420}}));
    Result<Snapshot> resolved = resolve_conflict_copy(*f.store, copy, action);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_TRUE(resolved->conflicts.empty());
    EXPECT_EQ(f.read(copy), std::nullopt);
    // Only merge carries the copy's date into the snapshot, because the seeded sleep file that
    // discard leaves lacks it.
    EXPECT_EQ(resolved->sleep.wakes.count("2026-11-01"), action == std::string("merge") ? 1u : 0u);
  }
}

TEST(ResolveConflict, ACopyEditedDuringResolutionStays) {
  for (const char* action : {"merge", "discard"}) {
    SCOPED_TRACE(action);
    ConflictFixture f;
    f.write("sleep-data (1).json", sleep_text({{"2026-11-01", 420}}));
    const std::string edited = sleep_text({{"2026-11-01", 430}});
    // The sync client rewrites the copy after it was read, while the backups are taken (the
    // third folder creation starts the backup of the copy and its file).
    f.fs.reset_counts();
    f.fs.before(FsOp::create_folder, 3, [&] { f.write("sleep-data (1).json", edited); });
    Result<Snapshot> resolved = resolve_conflict_copy(*f.store, "sleep-data (1).json", action);
    ASSERT_FALSE(resolved);
    // The copy no longer matches what was read, so the resolver gives up rather than remove the
    // newer text.
    EXPECT_EQ(resolved.error(), "Conflict changed during resolution; retry");
    EXPECT_EQ(f.read("sleep-data (1).json"), edited);
  }
}

TEST(MergeSleepValues, KeepsTheDatesBeforeAClash) {
  // The source's dates go in order: 11-01 is added, 11-02 clashes with the target's 400 and stops
  // the merge, so 11-03 is never added.
  MinutesByDate target{{"2026-11-02", 400}};
  const Status merged =
      merge_sleep_values(target, {{"2026-11-01", 420}, {"2026-11-02", 410}, {"2026-11-03", 1}});
  ASSERT_FALSE(merged);
  // The target keeps what was merged before the clash and its own value for the clashing date.
  EXPECT_EQ(target, (MinutesByDate{{"2026-11-01", 420}, {"2026-11-02", 400}}));
}

}  // namespace
}  // namespace tolvik
