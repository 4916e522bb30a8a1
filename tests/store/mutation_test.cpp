/*
 * Tests apply_operation against the private folder of a fixture store. Each test builds documents
 * from sample_docs, writes them as texts through MutationFolder, applies a wire request parsed by
 * operation, and compares the folder's data files and the returned MutationResult with documents
 * built by editing a copy of the seed. Because the expectation reuses texts_of, a case states only
 * the fields a request should change. The cases cover which files each kind rewrites, refusals
 * that must leave every file alone, issues and conflict copies, a returning space, reset_starter,
 * the focus hook, and failures injected into a multi-file commit.
 */
#include "store/mutation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "focus/ledger.hpp"
#include "records/json/value.hpp"
#include "store/documents.hpp"
#include "store/paths.hpp"
#include "store/save_preferences.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::FsOp;
using testing::kFixtureNow;
using testing::read_text;
using testing::StoreFixture;
using testing::write_text;

// Timestamps here are milliseconds, so kFixtureNow - 30 * kMinute is half an hour before the
// fixture's clock.
constexpr std::int64_t kMinute = 60'000;
// Each log file is "daily-log-" plus its log id plus ".json": Daily_Tasks is the main log,
// Work_Log and Home_Log belong to the sample spaces, Old_Log to no space.
constexpr std::string_view kMainLog = "daily-log-Daily_Tasks.json";
constexpr std::string_view kWorkLog = "daily-log-Work_Log.json";
constexpr std::string_view kOldLog = "daily-log-Old_Log.json";
constexpr std::string_view kHomeLog = "daily-log-Home_Log.json";
constexpr std::string_view kGymLog = "daily-log-Gym_Log.json";
// The focus session of the fixture: 20 credited minutes of "Read" on 2026-11-02.
constexpr std::string_view kSessionKey = "1793600000000";

// The documents of a fixture folder; `raw` holds texts that are not a writer's output (a log in
// its list form) and wins over `logs`.
struct Docs {
  Settings settings;
  SpacesFile spaces;
  FocusData focus;
  SleepData sleep;
  // Keyed by file name, so a case can add a log file simply by assigning a new key.
  std::map<std::string, DailyLog> logs;
  // Written after logs in texts_of, so a raw text replaces a log of the same name; a case that
  // expects a rewrite erases the raw entry and adds the map form.
  std::map<std::string, std::string> raw;
};

// Only the id, log id and tasks vary. The name is derived from the id, so make_space("work", ...)
// is named "Space work", and every space starts on 2026-11-01.
Space make_space(std::string id, std::string log_id, std::vector<std::string> tasks) {
  Space space;
  space.id = std::move(id);
  space.name = "Space " + space.id;
  space.color = "#ff9f43";
  space.habits.title = "Habits";
  space.habits.log_id = std::move(log_id);
  space.habits.start_date = "2026-11-01";
  space.habits.tasks = std::move(tasks);
  return space;
}

// Runs the ledger check with the given block length and fails the test on an error. The seed and
// each expectation both pass through it, so derived ledger data matches on both sides; the
// shorter-blocks case passes 20 instead of 25.
void normalise(FocusData& focus, std::uint32_t block = 25) {
  ASSERT_TRUE(validate_focus_ledger(focus, block));
}

// Main tasks Read (with two subtasks and a 25-minute threshold) and Walk, Old archived; the
// spaces "work" (with a log) and "home" (without); an old main log in list form.
Docs sample_docs() {
  Docs docs;
  docs.settings = default_settings();
  HabitSettings& habits = docs.settings.habits;
  habits.tasks = {"Read", "Walk"};
  habits.archived_tasks = {"Old"};
  // Two main tasks with a minimum of 2; archiving Read is expected to lower the minimum to 1.
  habits.day_complete_min = 2;
  habits.focus_thresholds = {{"Read", 25}};

  docs.spaces = default_spaces_file();
  // Read's subtasks are what set_task and set_subtask tick alongside it, logged as "Read › Notes"
  // and "Read › Summary".
  docs.spaces.main.subtasks = {{"Read", {"Notes", "Summary"}}};
  Space work = make_space("work", "Work_Log", {"Email", "Plan"});
  work.subtasks = {{"Plan", {"Draft"}}};
  docs.spaces.spaces = {work, make_space("home", "Home_Log", {"Cook"})};
  // A focus attribution keyed by a start timestamp, naming a space and task; renaming Email in
  // work must rewrite this task.
  docs.spaces.focus = {{"1793590000000", SpaceFocus{"work", "Email"}}};

  // The session's end, 1'793'601'200'000, is its key plus 1'200'000 ms, the 20 credited minutes.
  docs.focus.sessions =
      FocusSessions{{std::string(kSessionKey),
                     FocusSession{"focus", 20, 20, 1'793'601'200'000, "2026-11-02", "Read"}}};
  normalise(docs.focus);
  docs.sleep.wakes = {{"2026-11-01", 420}};

  // "Reading" only shares a prefix with Read; renames and ticks must leave it in place.
  docs.logs[std::string(kMainLog)] = {{"2026-11-01", {"Read", "Read › Notes", "Reading"}}};
  docs.logs[std::string(kWorkLog)] = {{"2026-11-01", {"Email"}}};
  // The list form holds only dates. When a request rewrites this log, the cases expect each date
  // expanded to the owner's active tasks, as in {"2026-10-01": ["Read", "Walk"]}.
  docs.raw[std::string(kOldLog)] = R"(["2026-10-01"])";
  return docs;
}

// Gives every document its file name and text. The same function builds the seed and the
// expectation, so both are serialised the same way.
std::map<std::string, std::string> texts_of(const Docs& docs) {
  std::map<std::string, std::string> texts = {
      {std::string(kSettingsFile), document_text(docs.settings)},
      {std::string(kSpacesFile), document_text(docs.spaces)},
      {std::string(kFocusFile), document_text(docs.focus)},
      {std::string(kSleepFile), document_text(docs.sleep)},
  };
  for (const auto& [name, log] : docs.logs) texts[name] = document_text(log);
  for (const auto& [name, text] : docs.raw) texts[name] = text;
  return texts;
}

// The data files of a folder by name; folders and dot files are not data.
std::map<std::string, std::string> data_files(const Path& folder) {
  // Reads only the top level. Subfolders, such as the dated backup folder reset_starter makes, and
  // dot files such as .tolvik-starter fall outside the comparison and are checked separately.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.starts_with(".")) files[name] = *read_text(entry.path());
  }
  return files;
}

// Accepts both the object form and the array form, such as ["stop_timer"]. A malformed case throws
// with the parser's message instead of reaching the store.
Operation operation(std::string_view wire) {
  Result<json::Value> value = json::parse_value(wire);
  if (!value) throw std::runtime_error(value.error());
  Result<Operation> read = read_operation(std::move(*value));
  if (!read) throw std::runtime_error(read.error());
  return std::move(*read);
}

// The private folder of a fresh store holding the documents.
struct MutationFolder {
  // The store is opened before the texts are written, so each request sees the seeded files on
  // disk.
  explicit MutationFolder(const Docs& docs) {
    auto opened = fixture.open();
    if (!opened) throw std::runtime_error(opened.error());
    store = *opened;
    for (const auto& [name, text] : texts_of(docs)) write_text(folder() / name, text);
  }
  const Path& folder() const { return fixture.private_folder; }
  // Uses the fixture's fixed clock, so "now" in every expectation equals kFixtureNow.
  Result<MutationResult> apply(std::string_view wire) {
    return apply_operation(*store, operation(wire), fixture.now);
  }

  StoreFixture fixture;
  // Declared after fixture, so the store is destroyed first; the hook test's thread may still hold
  // its own copy.
  std::shared_ptr<DataStore> store;
};

// Splices the record into the request as raw JSON: with_record("save_spaces", "spaces", R) gives
// {"kind":"save_spaces","spaces":R}.
std::string with_record(std::string_view kind, std::string_view key, std::string record) {
  return R"({"kind":")" + std::string(kind) + R"(",")" + std::string(key) + R"(":)" + record + "}";
}

TEST(Mutation, EachKindWritesExactlyTheFilesItChanges) {
  struct Case {
    std::string name;
    std::function<void(Docs&)> setup;  // before the request; may be null
    std::string operation;
    std::function<void(Docs&)> expect;  // the documents afterwards
    // The exact set of file names that are new or whose bytes differ after the request.
    std::set<std::string> changed;
    std::optional<std::uint32_t> credited = std::nullopt;
    std::optional<std::string> message = std::nullopt;
  };
  const std::string main_log(kMainLog), work_log(kWorkLog), old_log(kOldLog);
  const std::string settings(kSettingsFile), spaces(kSpacesFile), focus(kFocusFile),
      sleep(kSleepFile);
  const std::string now = std::to_string(kFixtureNow);
  // A 25-minute focus timer on Read that began 30 minutes ago and ended 5 minutes ago, so it is
  // due to be credited.
  const auto expired_read_timer = [](Docs& docs) {
    docs.focus.state =
        TimerState{"focus", 25, kFixtureNow - 30 * kMinute, kFixtureNow - 5 * kMinute, "Read"};
  };
  // The expired timer credited in full: Read reaches its threshold on its date.
  const auto settled_read_timer = [](Docs& docs) {
    docs.focus.state.reset();
    docs.focus.sessions->emplace(
        std::to_string(kFixtureNow - 30 * kMinute),
        FocusSession{"focus", 25, 25, kFixtureNow - 5 * kMinute, "2026-11-02", "Read"});
    normalise(docs.focus);
    docs.logs[std::string(kMainLog)]["2026-11-02"] = {"Read"};
  };
  // A whole settings record that differs from the seed only in block length, sent as
  // save_settings.
  Settings shorter_blocks = sample_docs().settings;
  shorter_blocks.focus.block_minutes = 20;
  // A whole spaces record with a gym space whose log has no entries yet.
  SpacesFile with_gym = sample_docs().spaces;
  with_gym.spaces.push_back(make_space("gym", "Gym_Log", {"Lift"}));
  with_gym.focus = {{"1", SpaceFocus{"home", std::nullopt}}};  // not taken over

  const Case cases[] = {
      {"set_task ticks a task with its subtasks",
       nullptr,
       R"({"kind":"set_task","date":"2026-11-02","task":"Read","done":true})",
       [](Docs& d) {
         // Ticking Read also logs both of its subtasks, after the task.
         d.logs["daily-log-Daily_Tasks.json"]["2026-11-02"] = {"Read", "Read › Notes",
                                                               "Read › Summary"};
       },
       {main_log}},
      {"set_task ticks again: the entries move to the end",
       nullptr,
       R"({"kind":"set_task","date":"2026-11-01","task":" Read ","done":true,"space":"main"})",
       [](Docs& d) {
         // " Read " is trimmed. Read and Read › Notes were already there; the cases expect them
         // moved after Reading and followed by the new Read › Summary.
         d.logs["daily-log-Daily_Tasks.json"]["2026-11-01"] = {"Reading", "Read", "Read › Notes",
                                                               "Read › Summary"};
       },
       {main_log}},
      {"set_task unticks on an empty date: the date is added",
       nullptr,
       R"(["set_task","2026-11-03","Walk",false])",
       [](Docs& d) { d.logs["daily-log-Daily_Tasks.json"]["2026-11-03"] = {}; },
       {main_log}},
      {"set_task in a space",
       nullptr,
       R"({"kind":"set_task","date":"2026-11-02","task":"Email","done":true,"space":"work"})",
       [](Docs& d) { d.logs["daily-log-Work_Log.json"]["2026-11-02"] = {"Email"}; },
       {work_log}},
      {"set_task in a space without a log file creates it",
       nullptr,
       R"({"kind":"set_task","date":"2026-11-02","task":"Cook","done":false,"space":"home"})",
       [](Docs& d) { d.logs["daily-log-Home_Log.json"]["2026-11-02"] = {}; },
       {std::string(kHomeLog)}},
      {"set_subtask: the last subtask ticks the task",
       nullptr,
       R"({"kind":"set_subtask","date":"2026-11-01","task":"Read","subtask":"Summary","done":true})",
       [](Docs& d) {
         // Notes was ticked, so ticking Summary completes Read: Summary is appended, then Read is
         // removed and appended last.
         d.logs["daily-log-Daily_Tasks.json"]["2026-11-01"] = {"Read › Notes", "Reading",
                                                               "Read › Summary", "Read"};
       },
       {main_log}},
      {"set_subtask: unticking one unticks the task",
       nullptr,
       R"({"kind":"set_subtask","date":"2026-11-01","task":"Read","subtask":"Notes","done":false})",
       [](Docs& d) { d.logs["daily-log-Daily_Tasks.json"]["2026-11-01"] = {"Reading"}; },
       {main_log}},
      {"rename_task carries the history of every log that belongs to no space",
       nullptr,
       R"({"kind":"rename_task","from":"Read","to":"Write"})",
       [](Docs& d) {
         // Five files change: settings, spaces, focus, the main log and the list-form old log,
         // which comes back in map form with Write. Reading stays as it is, and Work_Log's Email
         // is untouched.
         d.settings.habits.tasks = {"Write", "Walk"};
         d.settings.habits.focus_thresholds = {{"Write", 25}};
         d.spaces.main.subtasks = {{"Write", {"Notes", "Summary"}}};
         d.logs["daily-log-Daily_Tasks.json"]["2026-11-01"] = {"Write", "Write › Notes", "Reading"};
         d.raw.erase("daily-log-Old_Log.json");
         d.logs["daily-log-Old_Log.json"] = {{"2026-10-01", {"Write", "Walk"}}};
         d.focus.sessions->begin()->second.task = "Write";
       },
       {settings, spaces, focus, main_log, old_log}},
      {"rename_task to its own name still rewrites a list-form log",
       nullptr,
       R"({"kind":"rename_task","from":"Read","to":"Read"})",
       [](Docs& d) {
         // The rename itself changes nothing; only the list-form log differs, because it is
         // rewritten in map form.
         d.raw.erase("daily-log-Old_Log.json");
         d.logs["daily-log-Old_Log.json"] = {{"2026-10-01", {"Read", "Walk"}}};
       },
       {old_log}},
      {"rename_task keeps one entry where the new name was already logged",
       [](Docs& d) {
         // Both names are already logged on one date before the rename.
         d.logs["daily-log-Work_Log.json"]["2026-11-01"] = {"Mail", "Email"};
       },
       R"({"kind":"rename_task","from":"Email","to":"Mail","space":"work"})",
       [](Docs& d) {
         // Email and Mail on one date merge into a single Mail entry.
         d.spaces.spaces[0].habits.tasks = {"Mail", "Plan"};
         d.spaces.focus.begin()->second.task = "Mail";
         d.logs["daily-log-Work_Log.json"]["2026-11-01"] = {"Mail"};
       },
       {spaces, work_log}},
      {"rename_task in a space renames its log and focus attributions",
       nullptr,
       R"({"kind":"rename_task","from":"Email","to":"Mail","space":"work"})",
       [](Docs& d) {
         // The space's tasks, its focus attribution and its log are rewritten; the main settings
         // stay as they are.
         d.spaces.spaces[0].habits.tasks = {"Mail", "Plan"};
         d.spaces.focus.begin()->second.task = "Mail";
         d.logs["daily-log-Work_Log.json"]["2026-11-01"] = {"Mail"};
       },
       {spaces, work_log}},
      {"archive_task drops the threshold and lowers the minimum",
       nullptr,
       R"({"kind":"archive_task","task":"Read"})",
       [](Docs& d) {
         // Read moves behind Old among the archived tasks, its threshold goes, and the minimum
         // drops from 2 to 1 with one active task left.
         d.settings.habits.tasks = {"Walk"};
         d.settings.habits.archived_tasks = {"Old", "Read"};
         d.settings.habits.day_complete_min = 1;
         d.settings.habits.focus_thresholds.clear();
       },
       {settings}},
      {"archive_task in a space",
       nullptr,
       R"({"kind":"archive_task","task":"Plan","space":"work"})",
       [](Docs& d) {
         d.spaces.spaces[0].habits.tasks = {"Email"};
         d.spaces.spaces[0].habits.archived_tasks = {"Plan"};
       },
       {spaces}},
      {"start_timer with a main task",
       nullptr,
       R"({"kind":"start_timer","timerType":"focus","minutes":25,"task":"Walk","space":"main"})",
       [](Docs& d) {
         // Starts at the fixture's clock and ends 25 minutes later.
         d.focus.state = TimerState{"focus", 25, kFixtureNow, kFixtureNow + 25 * kMinute, "Walk"};
       },
       {focus}},
      {"start_timer for a space: the attribution keeps the task",
       nullptr,
       R"({"kind":"start_timer","timerType":"break","minutes":5,"task":"Plan","space":"work"})",
       [&](Docs& d) {
         // A break timer keeps no task itself. The space attribution, keyed by the start time,
         // records work and Plan, so two files change.
         d.focus.state = TimerState{"break", 5, kFixtureNow, kFixtureNow + 5 * kMinute, {}};
         d.spaces.focus[now] = SpaceFocus{"work", "Plan"};
       },
       {focus, spaces}},
      {"stop_timer credits the minutes run",
       [](Docs& d) {
         // A 25-minute timer that has run 10 minutes.
         d.focus.state = TimerState{"focus", 25, kFixtureNow - 10 * kMinute,
                                    kFixtureNow + 15 * kMinute, "Walk"};
       },
       R"({"kind":"stop_timer"})",
       [](Docs& d) {
         d.focus.state.reset();
         // Stopping credits the 10 minutes run. The session keeps 25 planned minutes, ends at now
         // and is keyed by the start.
         d.focus.sessions->emplace(
             std::to_string(kFixtureNow - 10 * kMinute),
             FocusSession{"focus", 25, 10, kFixtureNow, "2026-11-02", "Walk"});
         normalise(d.focus);
       },
       {focus},
       10,
       "Counted 10 min of focus."},
      {"stop_timer after an expired timer answers the settled credit",
       expired_read_timer,
       R"({"kind":"stop_timer"})",
       settled_read_timer,
       {focus, main_log},
       25,
       "Counted 25 min of focus."},
      {"stop_timer without a timer",
       nullptr,
       R"(["stop_timer"])",
       nullptr,
       {},
       0,
       "Less than a minute or no uncredited focus; nothing counted."},
      {"settle_timer settles, and the threshold ticks the task",
       expired_read_timer,
       R"({"kind":"settle_timer"})",
       settled_read_timer,
       {focus, main_log}},
      {"settle_timer before the end changes nothing",
       [](Docs& d) {
         // Ends 25 minutes from now, so nothing is due and no file may change.
         d.focus.state =
             TimerState{"focus", 25, kFixtureNow, kFixtureNow + 25 * kMinute, std::nullopt};
       },
       R"({"kind":"settle_timer"})",
       nullptr,
       {}},
      {"log_sleep",
       nullptr,
       R"({"kind":"log_sleep","entry":"wake","timestamp":)" + now + "}",
       [](Docs& d) { d.sleep.wakes["2026-11-02"] = 660; },
       {sleep}},
      {"start_plan from the logged wake",
       nullptr,
       R"({"kind":"start_plan"})",
       [](Docs& d) {
         // The plan is dated on the fixture's day and takes 420, the only logged wake, from
         // 2026-11-01.
         d.sleep.plan = SleepPlan{"2026-11-02", 420, 1380};
       },
       {sleep}},
      {"stop_plan",
       [](Docs& d) {
         // An old plan that stop_plan must clear.
         d.sleep.plan = SleepPlan{"2026-10-01", 400, 1300};
       },
       R"({"kind":"stop_plan"})",
       [](Docs& d) { d.sleep.plan.reset(); },
       {sleep}},
      {"stop_plan without a plan writes nothing", nullptr, R"({"kind":"stop_plan"})", nullptr, {}},
      {"clear_sleep",
       [](Docs& d) { d.sleep.beds["2026-11-01"] = 1380; },
       R"({"kind":"clear_sleep"})",
       [](Docs& d) {
         // Both maps are emptied; the sample has no plan, so no plan is expected.
         d.sleep.wakes.clear();
         d.sleep.beds.clear();
       },
       {sleep}},
      {"save_settings with shorter blocks recounts the focus days",
       nullptr,
       with_record("save_settings", "settings", json::to_compact(shorter_blocks)),
       [&](Docs& d) {
         // The settings are replaced and the ledger is checked again with 20-minute blocks, which
         // is why the focus file is rewritten too.
         d.settings = shorter_blocks;
         normalise(d.focus, 20);
       },
       {settings, focus}},
      {"save_spaces adds a space; its empty log makes no file and the focus map stays",
       nullptr,
       with_record("save_spaces", "spaces", json::to_compact(with_gym)),
       [&](Docs& d) {
         // The spaces record is taken as sent, except its focus map, which keeps the seed's
         // attributions.
         d.spaces = with_gym;
         d.spaces.focus = sample_docs().spaces.focus;
       },
       {spaces}},
  };
  // Each case starts from a fresh seed and a fresh folder, so no case sees another's writes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs before = sample_docs();
    if (c.setup) c.setup(before);
    MutationFolder f(before);
    // Captured before the request, so written can compare bytes and catch a rewrite that produced
    // the same document.
    const auto before_files = data_files(f.folder());
    Result<MutationResult> result = f.apply(c.operation);
    ASSERT_TRUE(result) << result.error();
    // The expectation begins as the seed, setup included, so cases without an expect function
    // require no change at all.
    Docs after = before;
    if (c.expect) c.expect(after);
    const auto expected = texts_of(after);
    const auto files = data_files(f.folder());
    std::set<std::string> written;
    for (const auto& [name, text] : files) {
      const auto old = before_files.find(name);
      // A file counts as written when it is new or its bytes changed.
      if (old == before_files.end() || old->second != text) written.insert(name);
      // Files absent from the expectation, such as a conflict copy, are compared only through the
      // written set.
      if (expected.count(name)) {
        EXPECT_EQ(text, expected.at(name)) << name;
      }
    }
    EXPECT_EQ(written, c.changed);
    EXPECT_EQ(result->credited_minutes, c.credited);
    EXPECT_EQ(result->message, c.message);
    // The answer is the working copy, as written.
    EXPECT_EQ(result->snapshot.settings, after.settings);
    EXPECT_EQ(result->snapshot.focus, after.focus);
    EXPECT_EQ(result->snapshot.sleep, after.sleep);
    // The snapshot's daily_log is the main log, not a space log.
    EXPECT_EQ(result->snapshot.daily_log, after.logs.at(main_log));
  }
}

TEST(Mutation, AnsweredLogsAreWrittenPrettyInTheirMapForm) {
  // Ticking Walk rewrites only the main log, printed with two-space indentation and dates in key
  // order.
  MutationFolder f(sample_docs());
  ASSERT_TRUE(f.apply(R"({"kind":"set_task","date":"2026-11-02","task":"Walk","done":true})"));
  EXPECT_EQ(read_text(f.folder() / std::string(kMainLog)),
            "{\n  \"2026-11-01\": [\n    \"Read\",\n    \"Read › Notes\",\n    \"Reading\"\n  ],\n"
            "  \"2026-11-02\": [\n    \"Walk\"\n  ]\n}");
  // A rename leaves the list form behind.
  ASSERT_TRUE(f.apply(R"({"kind":"rename_task","from":"Walk","to":"Run"})"));
  // Renaming Walk to Run rewrites the list-form old log, whose date expands to Read and Run.
  EXPECT_EQ(read_text(f.folder() / std::string(kOldLog)),
            "{\n  \"2026-10-01\": [\n    \"Read\",\n    \"Run\"\n  ]\n}");
}

TEST(Mutation, RefusalsWriteNothing) {
  struct Case {
    std::string name;
    std::function<void(Docs&)> setup;
    std::string operation;
    std::string message;
  };
  SpacesFile main_log_space = sample_docs().spaces;
  // Home is given the main log's id, Daily_Tasks.
  main_log_space.spaces[1].habits.log_id = "Daily_Tasks";
  SpacesFile new_log_id = sample_docs().spaces;
  // Work keeps its tasks but names a log id that differs from the seed.
  new_log_id.spaces[0].habits.log_id = "Other_Log";
  SpacesFile dropped_task = sample_docs().spaces;
  // Plan is missing from work's tasks without being archived or renamed.
  dropped_task.spaces[0].habits.tasks = {"Email"};
  SpacesFile bad_id = sample_docs().spaces;
  // A space id that reaches outside the folder; the request is refused with "Invalid space ID".
  bad_id.spaces[1].id = "../home";
  Settings new_main_log = sample_docs().settings;
  new_main_log.habits.log_id = "Other";
  Settings dropped_main_task = sample_docs().settings;
  // Walk is missing from the main tasks; the minimum is set to 1 for the single remaining task.
  dropped_main_task.habits.tasks = {"Read"};
  dropped_main_task.habits.day_complete_min = 1;
  const auto running = [](Docs& d) {
    // A running timer that blocks starting a second one.
    d.focus.state = TimerState{"focus", 25, kFixtureNow, kFixtureNow + 25 * kMinute, {}};
  };
  // A set_task request with the task value left open; each case appends a JSON string and the
  // closing brace.
  const std::string set_task = R"({"kind":"set_task","date":"2026-11-02","done":true,"task":)";
  const Case cases[] = {
      {"an archived task", nullptr, set_task + R"("Old"})", "Unknown active task"},
      {"an unknown space before the task", nullptr, set_task + R"("Nope","space":"gym"})",
       "Unknown space"},
      {"an empty space id is no space", nullptr, set_task + R"("Read","space":""})",
       "Unknown space"},
      {"a blank task", nullptr, set_task + R"(" \t"})", "Invalid task/title name"},
      {"a name with NUL is no task", nullptr, set_task + R"("Re\u0000ad"})", "Unknown active task"},
      {"a name of 121 units", nullptr, set_task + "\"" + std::string(121, 'x') + "\"}",
       "Invalid task/title name"},
      {"an impossible date", nullptr,
       R"({"kind":"set_task","date":"2026-02-30","task":"Read","done":true})",
       "Invalid calendar date"},
      {"an unknown subtask", nullptr,
       R"({"kind":"set_subtask","date":"2026-11-02","task":"Walk","subtask":"Notes","done":true})",
       "Unknown subtask"},
      {"a rename onto an archived name", nullptr,
       R"({"kind":"rename_task","from":"Read","to":"Old"})", "Task name already exists"},
      {"a rename of an unknown task", nullptr, R"({"kind":"rename_task","from":"Old","to":"New"})",
       "Unknown active task"},
      {"a rename in an unknown space", nullptr,
       R"({"kind":"rename_task","from":"Cook","to":"Bake","space":"Home"})", "Unknown space"},
      {"archiving the last task of a space", nullptr,
       R"({"kind":"archive_task","task":"Cook","space":"home"})", "Keep at least one active task"},
      {"a timer for an unknown task", nullptr,
       R"({"kind":"start_timer","timerType":"focus","minutes":25,"task":"Cook"})",
       "Unknown timer task"},
      {"a timer for an unknown space", nullptr,
       R"({"kind":"start_timer","timerType":"focus","minutes":25,"space":"gym"})", "Unknown space"},
      {"an unknown timer type", nullptr, R"({"kind":"start_timer","timerType":"nap","minutes":25})",
       "Invalid timer type"},
      {"too many minutes", nullptr, R"({"kind":"start_timer","timerType":"focus","minutes":241})",
       "Minutes must be 1–240"},
      {"a second timer", running, R"({"kind":"start_timer","timerType":"break","minutes":5})",
       "Stop the running timer before starting another"},
      {"a plan without a wake", [](Docs& d) { d.sleep.wakes.clear(); }, R"({"kind":"start_plan"})",
       "Log a wake time before starting a plan"},
      {"an unknown sleep entry", nullptr, R"({"kind":"log_sleep","entry":"nap","timestamp":0})",
       "Invalid sleep entry"},
      {"a settings file with another log id", nullptr,
       with_record("save_settings", "settings", json::to_compact(new_main_log)),
       "Log ID cannot be changed; preserve the existing history file"},
      {"settings that drop an active task", nullptr,
       with_record("save_settings", "settings", json::to_compact(dropped_main_task)),
       "Use archive or rename to preserve task history"},
      {"a space on the main log", nullptr,
       with_record("save_spaces", "spaces", json::to_compact(main_log_space)),
       "A space cannot use the main task log"},
      {"a space with a new log id", nullptr,
       with_record("save_spaces", "spaces", json::to_compact(new_log_id)),
       "Log ID cannot be changed; preserve the existing history file"},
      {"a space that drops a task", nullptr,
       with_record("save_spaces", "spaces", json::to_compact(dropped_task)),
       "Use archive or rename to preserve task history"},
      {"a space id with a path separator", nullptr,
       with_record("save_spaces", "spaces", json::to_compact(bad_id)), "Invalid space ID"},
      {"a malformed file blocks every kind", [](Docs& d) { d.raw["sleep-data.json"] = "{"; },
       R"({"kind":"stop_plan"})", std::string(kFixDataErrors)},
      {"so does a malformed conflict copy", [](Docs& d) { d.raw["focus-timer (1).json"] = "[]"; },
       R"({"kind":"stop_timer"})", std::string(kFixDataErrors)},
      {"a failure after settling drops the settling too",
       [](Docs& d) {
         // The timer is due, so the store would settle it, but the set_task names an archived
         // task. No file may change, so the settling is not written either.
         d.focus.state =
             TimerState{"focus", 25, kFixtureNow - 30 * kMinute, kFixtureNow - 5 * kMinute, "Read"};
       },
       set_task + R"("Old"})", "Unknown active task"},
  };
  // Every refusal must leave the data files byte for byte as seeded and create no backup root.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs = sample_docs();
    if (c.setup) c.setup(docs);
    MutationFolder f(docs);
    const auto before = data_files(f.folder());
    const Result<MutationResult> result = f.apply(c.operation);
    // The operation must fail with the exact message the case names.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
    EXPECT_EQ(data_files(f.folder()), before);
    EXPECT_FALSE(std::filesystem::exists(f.folder() / std::string(kBackupRoot)));
  }
}

TEST(Mutation, RuntimeIssuesAndConflictCopiesDoNotBlockWriting) {
  Docs docs = sample_docs();
  // A conflict copy of the main log that holds valid JSON, unlike the malformed copy in the
  // refusals.
  docs.raw["daily-log-Daily_Tasks (phone).json"] = "{}";
  MutationFolder f(docs);
  // A runtime issue from outside the request; it must not block the write, and the snapshot lists
  // it under "runtime:watcher".
  record_runtime_issue(*f.store, "watcher", fail("gone"));
  const auto result =
      f.apply(R"({"kind":"set_task","date":"2026-11-02","task":"Walk","done":true})");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->snapshot.issues, (std::vector<DataIssue>{{"runtime:watcher", "gone"}}));
  // The phone copy is reported as one conflict.
  EXPECT_EQ(result->snapshot.conflicts.size(), 1u);
}

TEST(Mutation, SaveSpacesPicksUpTheHistoryOfAReturningSpace) {
  Docs docs = sample_docs();
  // The gym log already exists in list form before any gym space does.
  docs.raw[std::string(kGymLog)] = R"(["2026-10-05"])";
  MutationFolder f(docs);
  SpacesFile next = docs.spaces;
  next.spaces.erase(next.spaces.begin() + 1);  // home goes; its log stays unborn
  // The gym space returns with two tasks, so its old date expands to Lift and Swim.
  next.spaces.push_back(make_space("gym", "Gym_Log", {"Lift", "Swim"}));
  const auto result = f.apply(with_record("save_spaces", "spaces", json::to_compact(next)));
  ASSERT_TRUE(result) << result.error();
  const DailyLog expected = {{"2026-10-05", {"Lift", "Swim"}}};
  EXPECT_EQ(result->snapshot.space_logs.at("gym"), expected);
  // Home is gone, so no log is answered for it, and no Home log file is created.
  EXPECT_EQ(result->snapshot.space_logs.count("home"), 0u);
  // The list form is written back in the map form.
  EXPECT_EQ(read_text(f.folder() / std::string(kGymLog)), document_text(expected));
}

TEST(Mutation, ResetStarterClearsOnlyThePrivateFolder) {
  {
    // The seeded documents are replaced by the starter set built for the fixture's date.
    MutationFolder f(sample_docs());
    const auto before = data_files(f.folder());
    const auto result = f.apply(R"({"kind":"reset_starter"})");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->message, std::string(kResetMessage));
    EXPECT_FALSE(result->credited_minutes);
    // The starter settings hold a single task.
    EXPECT_EQ(result->snapshot.settings.habits.tasks, std::vector<std::string>{"First habit"});

    auto defaults = build_default_documents(date::local_days(date::year{2026} / 11 / 2));
    ASSERT_TRUE(defaults);
    // The expected folder holds the default documents, with the focus file replaced below.
    std::map<std::string, std::string> expected(defaults->begin(), defaults->end());
    // The snapshot that answers gives the new ledger its empty baseline.
    FocusData ledger;
    // Sessions and baseline are set but empty, unlike a ledger that never had them.
    ledger.sessions = FocusSessions{};
    ledger.baseline = FocusDays{};
    expected[std::string(kFocusFile)] = document_text(ledger);
    EXPECT_EQ(data_files(f.folder()), expected);
    // A marker file that data_files skips because its name starts with a dot.
    EXPECT_EQ(read_text(f.folder() / ".tolvik-starter"), "blank start\n");
    // 11:00 local time in the fixture's zone.
    EXPECT_EQ(data_files(f.folder() / "sample-data-20261102-110000"), before);
  }
  {
    // The store is pointed at another folder with real data on, so reset_starter must refuse.
    Docs docs = sample_docs();
    MutationFolder f(docs);
    Preferences connected = *get_preferences(*f.store);
    testing::TempFolder elsewhere;
    connected.data_folder = elsewhere.path().string();
    connected.real_data = true;
    // The preferences are saved before the request, so the store sees the connected folder.
    ASSERT_TRUE(save_preferences(*f.store, connected));
    const auto before = data_files(f.folder());
    const auto result = f.apply(R"({"kind":"reset_starter"})");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Tolvik only clears its private folder. Edit a connected folder's tasks instead");
    // The refusal leaves the private folder untouched.
    EXPECT_EQ(data_files(f.folder()), before);
  }
}

// A hook that reaches back into the store must not find its lock held.
TEST(Mutation, TheFocusHookRunsAfterTheLockIsReleased) {
  MutationFolder f(sample_docs());
  // Shared with the hook, so the count stays readable whichever thread runs it.
  auto calls = std::make_shared<std::atomic<int>>(0);
  // A weak reference, so the hook does not keep the store alive through its own registration.
  std::weak_ptr<DataStore> weak = f.store;
  set_focus_hook(
      *f.store, [weak, calls](const Preferences&, const FocusData& before, const FocusData& after) {
        // start_timer is the request below: no timer before it, one after it.
        EXPECT_FALSE(before.state);
        EXPECT_TRUE(after.state);
        if (auto store = weak.lock()) {
          // Re-entering the store from the hook; this blocks forever if the store's lock is still
          // held.
          EXPECT_TRUE(get_preferences(*store));
        }
        ++*calls;
      });
  auto done = std::make_shared<std::promise<bool>>();
  auto answered = done->get_future();
  // Run on its own thread, so a deadlock shows up as a timeout instead of hanging the test run.
  std::thread([store = f.store, done, now = f.fixture.now] {
    const auto result = apply_operation(
        *store, operation(R"({"kind":"start_timer","timerType":"focus","minutes":25})"), now);
    done->set_value(result.ok());
  }).detach();
  // Ten seconds is far longer than one request needs, so a timeout means a deadlock.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the hook deadlocked on the store's lock";
  EXPECT_TRUE(answered.get());
  // One focus change, one call.
  EXPECT_EQ(*calls, 1);
  // A request that leaves the focus data alone does not call it.
  ASSERT_TRUE(f.apply(R"({"kind":"stop_plan"})"));
  EXPECT_EQ(*calls, 1);
}

// A failure in the middle of a multi-file commit: each file holds its text from before, or the
// text a third writer put there meanwhile, and the answer is the failure's message.
TEST(Mutation, AFailedMultiFileCommitLeavesNoRequestHalfApplied) {
  struct Case {
    std::string name;
    std::string operation;
    FsOp op;
    // An empty name stands for the folder itself, the target of the folder flush.
    std::string file;          // the data file whose step fails
    // That file is overwritten just before the failing step, so the store must not put its own
    // earlier text back over it.
    std::string third_writer;  // a file already replaced that another writer edits, or empty
  };
  Docs docs = sample_docs();
  // The gym log in list form, so save_spaces must rewrite it before the spaces file.
  docs.raw[std::string(kGymLog)] = R"(["2026-10-05"])";
  SpacesFile with_gym = docs.spaces;
  with_gym.spaces.push_back(make_space("gym", "Gym_Log", {"Lift"}));
  const std::string rename = R"({"kind":"rename_task","from":"Read","to":"Write"})";
  const std::string save = with_record("save_spaces", "spaces", json::to_compact(with_gym));
  const std::string main_log(kMainLog);
  const Case cases[] = {
      {"rename: the first replacement fails", rename, FsOp::rename, main_log, ""},
      {"rename: the third replacement fails", rename, FsOp::rename, "focus-timer.json", ""},
      {"rename: the last replacement fails", rename, FsOp::rename, "tolvik-spaces.json", ""},
      {"rename: the folder flush after the replacements fails", rename, FsOp::sync_folder, "", ""},
      {"rename: a phone edits a replaced log before the failure", rename, FsOp::rename,
       "tolvik-settings.json", main_log},
      {"save_spaces: the spaces file fails after the log", save, FsOp::rename, "tolvik-spaces.json",
       ""},
      {"save_spaces: a phone edits the log before the failure", save, FsOp::rename,
       "tolvik-spaces.json", std::string(kGymLog)},
  };
  // Each case gets a fresh folder with the same documents.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MutationFolder f(docs);
    auto before = data_files(f.folder());
    // A folder flush fails on the folder path, and a replacement fails on the file path.
    const std::string path = c.file.empty() ? f.folder().string() : (f.folder() / c.file).string();
    // Counts start here, so the store's opening and the seeding in MutationFolder do not use up
    // the injected step.
    f.fixture.fs.reset_counts();
    // The chosen step on that path fails with the message the answer must carry.
    f.fixture.fs.fail(c.op, 1, "disk on fire", path);
    if (!c.third_writer.empty()) {
      f.fixture.fs.before(
          FsOp::rename, 1,
          [&] {
            // Another writer's edit lands just before the failing rename, after the store has
            // replaced the third-writer file.
            write_text(f.folder() / c.third_writer, "{}");
            // The before map is updated inside the callback, so the expectation keeps the other
            // writer's "{}" and not the store's original text.
            before[c.third_writer] = "{}";
          },
          path);
    }
    const auto result = f.apply(c.operation);
    // The request fails and answers with the injected message.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "disk on fire");
    // Every file holds its old text, or the other writer's, so no request is left half applied.
    EXPECT_EQ(data_files(f.folder()), before);
  }
}

}  // namespace
}  // namespace tolvik
