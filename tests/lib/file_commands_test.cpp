/*
 * Tests the file, preference, shortcut and helper commands against a store in a test home behind a
 * fake application. The fixture records every folder shown through the FileManager, and the fake
 * app records the shortcut calls made to the desktop. Each call is checked in order: arguments
 * decode first, then the job runs, then the change event follows, even when the store refuses the
 * job. Preference saves validate their input before the desktop is asked to bind a shortcut, and
 * they save only after the desktop follows, undoing the binding when the save fails. Two tests
 * cover concurrency: saves that overlap, and a save made while the start-up binding still waits
 * for the desktop.
 */
#include "lib/file_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "lib/commands.hpp"
#include "lib/preference_commands.hpp"
#include "records/preferences_json.hpp"
#include "runtime/backend.hpp"
#include "store/paths.hpp"
#include "store/scan.hpp"
#include "support/command_call.hpp"
#include "support/fake_app.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;
using testing::folder_names;
using testing::FsOp;
using Answer = testing::CommandAnswer;
using testing::read_text;
using testing::write_text;

Answer invoke(App& app, const std::string& name, std::string args) {
  return testing::call_command(app, name, std::move(args));
}

// A store in a test home behind a fake application, with the file manager recorded.
struct CommandFixture : testing::StoreFixture {
  testing::FakeApp app;
  std::shared_ptr<DataStore> store;
  std::vector<Path> shown;

  // A failed open throws, which fails the test that builds the fixture. The default shortcut is
  // marked as already registered, so the fake desktop matches the stored preferences before any
  // save.
  CommandFixture() {
    auto opened = open();
    if (!opened) throw std::runtime_error(opened.error());
    store = *opened;
    app.state().manage(
        std::make_shared<Backend>(Backend{make_channel<RuntimeMessage>().first, &app, store}));
    app.state().manage(std::make_shared<FileManager>(
        FileManager{[this](const Path& folder) { shown.push_back(folder); }}));
    app.shortcuts.registered.insert(std::string(kDefaultGlobalShortcut));
  }
  std::size_t changed_events() {
    std::size_t count = 0;
    // Only change events count. The comparison adds one or zero for each emitted event.
    for (const auto& [event, payload] : app.emitted()) count += event == "tolvik://changed";
    return count;
  }
  // Builds set_preferences arguments from the stored preferences, overriding the shortcut and the
  // consent flag. An empty folder keeps the stored data folder.
  std::string preferences_json(const std::string& shortcut, bool real_data = false,
                               std::string folder = {}) {
    Preferences preferences = *get_preferences(*store);
    preferences.global_shortcut = shortcut;
    preferences.real_data = real_data;
    if (!folder.empty()) preferences.data_folder = folder;
    return R"({"preferences":)" + json::to_compact(preferences) + "}";
  }
};

// In "action of the wrong kind", both values are bad but file is decoded first, so its error is
// the answer. A refusal by the store still emits one event.
TEST(ResolveConflictCommand, ArgumentsThenTheJobThenTheEvent) {
  struct Case {
    std::string name;
    std::string args;
    Answer answer;
    std::size_t events;
  };
  const Case cases[] = {
      {"file missing",
       R"({"action":"merge"})",
       {false,
        "invalid args `file` for command `resolve_conflict`: command resolve_conflict missing "
        "required key file"},
       0},
      {"action of the wrong kind, after file was read",
       R"({"action":5,"file":3})",
       {false,
        "invalid args `file` for command `resolve_conflict`: invalid type: integer `3`, expected "
        "a string"},
       0},
      {"action a number",
       R"({"action":5,"file":"sleep-data (1).json"})",
       {false,
        "invalid args `action` for command `resolve_conflict`: invalid type: integer `5`, "
        "expected a string"},
       0},
      {"the store refuses, and the page still hears of it",
       R"({"action":"keep","file":"sleep-data (1).json"})",
       {false, "Unknown conflict action"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    // A conflict copy of the sleep data is written for each case, so the store has something to
    // resolve.
    write_text(f.private_folder / "sleep-data (1).json", R"({"wakes":{},"beds":{},"plan":null})");
    EXPECT_EQ(invoke(f.app, "resolve_conflict", c.args), c.answer);
    EXPECT_EQ(f.changed_events(), c.events);
  }
}

// The merge brings the copy's wake entry into the data and clears the conflict list.
TEST(ResolveConflictCommand, MergesAndAnswersTheFreshSnapshot) {
  CommandFixture f;
  write_text(f.private_folder / "sleep-data (1).json",
             R"({"wakes":{"2026-11-01":420},"beds":{},"plan":null})");
  const Answer answer =
      invoke(f.app, "resolve_conflict", R"({"action":"merge","file":"sleep-data (1).json"})");
  ASSERT_TRUE(answer.ok) << answer.payload;
  EXPECT_NE(answer.payload.find(R"("wakes":{"2026-11-01":420})"), std::string::npos);
  EXPECT_NE(answer.payload.find(R"("conflicts":[])"), std::string::npos);
  EXPECT_EQ(f.changed_events(), 1u);
}

// The format must match exactly, so case and surrounding blanks fail. No export folder is created,
// because the home still holds only "data".
TEST(ExportHistoryCommand, ChecksTheFormatFirst) {
  for (const char* format : {"JSON", " csv", ""}) {
    SCOPED_TRACE(format);
    CommandFixture f;
    EXPECT_EQ(invoke(f.app, "export_history", R"({"format":")" + std::string(format) + "\"}"),
              (Answer{false, "Unknown export format \u201C" + std::string(format) +
                                 "\u201D. Choose csv or json."}));
    EXPECT_EQ(folder_names(f.home.home()), (std::vector<std::string>{"data"}));
  }
}

// The answer is the folder path as a JSON string. The export writes four CSV files, shows the
// folder once and emits no change event.
TEST(ExportHistoryCommand, AnswersTheFolderAsAJsonString) {
  CommandFixture f;
  std::filesystem::create_directory(f.home.home() / "Downloads");
  const Answer answer = invoke(f.app, "export_history", R"({"format":"csv"})");
  const Path folder = f.home.home() / "Downloads" / "Tolvik export 2026-11-02";
  EXPECT_EQ(answer, (Answer{true, "\"" + folder.string() + "\""}));
  EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"focus-days.csv", "focus-sessions.csv",
                                                            "habits.csv", "sleep.csv"}));
  EXPECT_EQ(f.shown, std::vector<Path>{folder});
  EXPECT_TRUE(f.app.emitted().empty());
}

// Each check fails before any call to the desktop's shortcuts and before any event.
TEST(SetPreferencesCommand, ChecksBeforeTheSystemChanges) {
  struct Case {
    std::string name;
    std::string shortcut;
    bool real_data;
    std::string folder;
    std::string error;
  };
  const Case cases[] = {
      {"a shortcut that does not parse", "Shift+F+G", false, "",
       "Invalid hotkey format: \"Shift+F+G\", an hotkey should have the modifiers first and only "
       "one main key, for example: \"Shift + Alt + K\""},
      {"another folder without consent", "Ctrl+K", false, "/tmp",
       "Non-sandbox folders require explicit real-data consent"},
      {"a folder that does not exist", "Ctrl+K", true, "/nonexistent/tolvik",
       "Select an existing data folder; Tolvik will not create it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    const Answer answer =
        invoke(f.app, "set_preferences", f.preferences_json(c.shortcut, c.real_data, c.folder));
    EXPECT_EQ(answer, (Answer{false, c.error}));
    EXPECT_TRUE(f.app.shortcuts.calls.empty());
    EXPECT_TRUE(f.app.emitted().empty());
  }
}

// The successful save binds Ctrl+K, writes it to the file and announces one change.
TEST(SetPreferencesCommand, SavesAfterTheSystemFollowsAndRollsBackAFailedSave) {
  CommandFixture f;
  const Answer saved = invoke(f.app, "set_preferences", f.preferences_json("Ctrl+K"));
  ASSERT_TRUE(saved.ok) << saved.payload;
  EXPECT_NE(saved.payload.find(R"("globalShortcut":"Ctrl+K")"), std::string::npos);
  EXPECT_EQ(f.app.shortcuts.registered, std::set<std::string>{"Ctrl+K"});
  EXPECT_NE(read_text(f.preferences_file)->find("\"Ctrl+K\""), std::string::npos);
  EXPECT_EQ(f.changed_events(), 1u);

  // A damaged preferences file blocks the save: the old shortcut comes back.
  write_text(f.preferences_file, "{");
  // The save fails on the damaged file. The desktop gets Ctrl+K back and drops Alt+J, and the
  // stored shortcut stays Ctrl+K, yet a second change event is emitted.
  const Answer failed = invoke(f.app, "set_preferences", f.preferences_json("Alt+J"));
  ASSERT_FALSE(failed.ok);
  EXPECT_EQ(f.app.shortcuts.registered, std::set<std::string>{"Ctrl+K"});
  EXPECT_EQ(std::vector<std::string>(f.app.shortcuts.calls.end() - 2, f.app.shortcuts.calls.end()),
            (std::vector<std::string>{"register Ctrl+K", "unregister Alt+J"}));
  EXPECT_EQ(f.changed_events(), 2u);
  EXPECT_EQ(get_preferences(*f.store)->global_shortcut, "Ctrl+K");

  // The system refusing the new shortcut ends the command before any save or event.
  f.app.shortcuts.refuse_register.insert("Alt+J");
  // The registration refusal is the whole answer, and the event count stays at two.
  EXPECT_EQ(invoke(f.app, "set_preferences", f.preferences_json("Alt+J")),
            (Answer{false, "cannot grab Alt+J"}));
  EXPECT_EQ(f.changed_events(), 2u);
}

// Loads a snapshot and keeps only the issues whose file starts with "runtime:". A failed load
// throws.
std::vector<DataIssue> runtime_issues(DataStore& store) {
  const auto snapshot = load_snapshot(store);
  if (!snapshot) throw std::runtime_error(snapshot.error());
  std::vector<DataIssue> issues;
  for (const DataIssue& issue : snapshot->issues) {
    if (issue.file.starts_with("runtime:")) issues.push_back(issue);
  }
  return issues;
}

// At start the default shortcut is refused, so a runtime issue is recorded and the status reports
// it unbound with the refusal text.
TEST(SetPreferencesCommand, AShortcutThatCannotBeBoundBlocksNoOtherSetting) {
  CommandFixture f;
  const std::string taken(kDefaultGlobalShortcut);
  const std::string refusal = "cannot grab " + taken;
  f.app.shortcuts.registered.clear();
  f.app.shortcuts.refuse_register = {taken, "Alt+J"};
  apply_stored_os_preferences(f.app, *f.store);
  EXPECT_EQ(runtime_issues(*f.store),
            (std::vector<DataIssue>{{"runtime:OS preferences", refusal}}));
  const std::string unbound =
      R"({"globalShortcuts":true,"shortcut":"unbound","problem":"cannot grab )" + taken + "\"}";
  EXPECT_EQ(invoke(f.app, "shortcut_status", "{}"), (Answer{true, unbound}));

  // Every save that leaves the shortcut alone is stored, and the desktop is not asked again.
  Preferences wanted = *get_preferences(*f.store);
  // Each save sends the whole wanted preferences, so only the fields changed before it differ from
  // what is stored.
  const auto save = [&] {
    return invoke(f.app, "set_preferences", R"({"preferences":)" + json::to_compact(wanted) + "}");
  };
  wanted.theme_mode = ThemeMode::night;
  EXPECT_TRUE(save().ok);
  wanted.hide_dock = true;
  EXPECT_TRUE(save().ok);
  wanted.setup_done = true;
  EXPECT_TRUE(save().ok);
  EXPECT_EQ(*get_preferences(*f.store), wanted);
  // hide_dock shows up on the window as skip_taskbar. The single register call is the one from
  // start-up, so saves that keep the shortcut never asked again.
  EXPECT_TRUE(f.app.main_window.skip_taskbar);
  EXPECT_EQ(f.app.shortcuts.calls, std::vector<std::string>{"register " + taken});
  EXPECT_EQ(invoke(f.app, "shortcut_status", "{}"), (Answer{true, unbound}));

  // A shortcut the user changes is asked for, and its refusal is the answer.
  wanted.global_shortcut = "Alt+J";
  // A refused new shortcut leaves the stored shortcut at the default.
  EXPECT_EQ(save(), (Answer{false, "cannot grab Alt+J"}));
  EXPECT_EQ(get_preferences(*f.store)->global_shortcut, taken);

  // A free one is bound: the note and the start-up issue go.
  wanted.global_shortcut = "Ctrl+K";
  EXPECT_TRUE(save().ok);
  EXPECT_EQ(f.app.shortcuts.registered, std::set<std::string>{"Ctrl+K"});
  EXPECT_EQ(invoke(f.app, "shortcut_status", "{}"),
            (Answer{true, R"({"globalShortcuts":true,"shortcut":"bound"})"}));
  EXPECT_TRUE(runtime_issues(*f.store).empty());

  // An empty shortcut unbinds everything, and the status becomes "none".
  wanted.global_shortcut = "";
  EXPECT_TRUE(save().ok);
  EXPECT_TRUE(f.app.shortcuts.registered.empty());
  EXPECT_EQ(invoke(f.app, "shortcut_status", "{}"),
            (Answer{true, R"({"globalShortcuts":true,"shortcut":"none"})"}));
}

// before_register blocks every registration until answer is set. The atomic exchange fires asked
// only on the first call, so the test knows the start-up binding is waiting.
TEST(SetPreferencesCommand, ASaveWhileTheDesktopHasNotAnsweredTheStartAnswersAtOnce) {
  CommandFixture f;
  f.app.shortcuts.registered.clear();
  std::promise<void> asked;
  std::atomic<bool> asked_once = false;
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  f.app.shortcuts.before_register = [&] {
    if (!asked_once.exchange(true)) asked.set_value();
    answered.wait();
  };
  std::thread start([&] { apply_stored_os_preferences(f.app, *f.store); });
  asked.get_future().wait();

  Preferences wanted = *get_preferences(*f.store);
  wanted.hide_dock = true;
  std::future<Answer> saved =
      testing::start_command(f.app, "set_preferences",
                             R"({"preferences":)" + json::to_compact(wanted) + "}")
          .answer;
  // The save must answer within 30 seconds while the start-up registration is still held.
  // Meanwhile the status reads "waiting".
  const bool saved_meanwhile = saved.wait_for(30s) == std::future_status::ready;
  const Answer status_meanwhile = invoke(f.app, "shortcut_status", "{}");
  answer.set_value();
  start.join();

  ASSERT_TRUE(saved_meanwhile);
  EXPECT_TRUE(saved.get().ok);
  EXPECT_TRUE(get_preferences(*f.store)->hide_dock);
  EXPECT_EQ(status_meanwhile, (Answer{true, R"({"globalShortcuts":true,"shortcut":"waiting"})"}));
  // The start's answer still counts: the saved text is the one it asked for.
  EXPECT_EQ(f.app.shortcuts.registered, std::set<std::string>{std::string(kDefaultGlobalShortcut)});
  EXPECT_EQ(invoke(f.app, "shortcut_status", "{}"),
            (Answer{true, R"({"globalShortcuts":true,"shortcut":"bound"})"}));
}

// offered_here alone switches the globalShortcuts flag. With nothing bound, the shortcut reads
// "none" either way.
TEST(ShortcutStatusCommand, SaysWhetherTheDesktopOffersGlobalShortcuts) {
  for (const bool offered : {true, false}) {
    CommandFixture f;
    f.app.shortcuts.offered_here = offered;
    EXPECT_EQ(invoke(f.app, "shortcut_status", "{}"),
              (Answer{true, offered ? R"({"globalShortcuts":true,"shortcut":"none"})"
                                    : R"({"globalShortcuts":false,"shortcut":"none"})"}));
  }
}

TEST(SetPreferencesCommand, TwoSavesAtOnceRunOneAfterTheOther) {
  CommandFixture f;
  std::future<Answer> second;
  std::vector<std::string> calls_while_first_saved;
  const std::string second_preferences = f.preferences_json("Alt+J");
  // While the first save writes "preferences.json", the second call arrives.
  f.fs.reset_counts();
  // The hook runs before a rename of preferences.json during the first save. It starts the second
  // save and sleeps 100 ms, giving that save time to touch the desktop if it were not made to
  // wait.
  f.fs.before(
      FsOp::rename, 1,
      [&] {
        second = testing::start_command(f.app, "set_preferences", second_preferences).answer;
        std::this_thread::sleep_for(100ms);
        calls_while_first_saved = f.app.shortcuts.calls;
      },
      "preferences.json");
  const Answer first = invoke(f.app, "set_preferences", f.preferences_json("Ctrl+K"));
  ASSERT_TRUE(first.ok) << first.payload;
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(second.get().ok);
  // Only the first save's calls appear while it writes, so the second ran after it, and its Alt+J
  // is what ends up bound and stored.
  EXPECT_EQ(calls_while_first_saved,
            (std::vector<std::string>{"register Ctrl+K", "unregister CommandOrControl+Shift+F"}));
  EXPECT_EQ(f.app.shortcuts.registered, std::set<std::string>{"Alt+J"});
  EXPECT_EQ(get_preferences(*f.store)->global_shortcut, "Alt+J");
}

// Names are trimmed of blanks and limited to 120 bytes, so forty "é" make 80 bytes and pass. A NUL
// is refused. Names that pass reach the platform step, which answers the macOS-only text here.
TEST(RunFocusShortcutCommand, ChecksTheNameThenSaysWhereItRuns) {
  const std::string unavailable = "Shortcuts are only available on macOS.";
  const std::string type_name = "Type the exact name of a Shortcut first.";
  struct Case {
    std::string name;
    std::string args;
    std::string error;
  };
  std::string two_byte;
  for (int i = 0; i < 40; ++i) two_byte += "\u00E9";
  const Case cases[] = {
      {"blanks only", R"({"name":"  \t "})", type_name},
      {"121 bytes after trimming", R"({"name":" )" + std::string(121, 'a') + " \"}", type_name},
      {"120 bytes", R"({"name":")" + std::string(120, 'a') + "\"}", unavailable},
      {"40 two-byte characters", R"({"name":")" + two_byte + "\"}", unavailable},
      {"a NUL inside", R"({"name":"a\u0000b"})", type_name},
      {"no name", "{}",
       "invalid args `name` for command `run_focus_shortcut`: command run_focus_shortcut missing "
       "required key name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeApp app;
    EXPECT_EQ(invoke(app, "run_focus_shortcut", c.args), (Answer{false, c.error}));
    EXPECT_TRUE(app.emitted().empty());
  }
}

// With a "Google Drive" folder in the test home, the answer is its Tolvik subfolder as a JSON
// string.
TEST(GoogleDriveFolderCommand, AnswersThePathAsAJsonString) {
  testing::TestHome home;
  std::filesystem::create_directories(home.home() / "Google Drive");
  testing::FakeApp app;
  EXPECT_EQ(invoke(app, "google_drive_folder", "{}"),
            (Answer{true, "\"" + (home.home() / "Google Drive" / "Tolvik").string() + "\""}));
}

}  // namespace
}  // namespace tolvik
