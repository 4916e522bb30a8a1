/*
 * Tests the program's command dispatch through a fake application, from name matching to snapshot
 * and mutate answers, argument decoding errors and dispatch that stays responsive while a store
 * write hangs. Each test opens a store on a temporary folder with a fixed one-hour zone. It wraps
 * that store in a Backend managed in the app state, then calls commands with call_command, which
 * waits for the answer, or start_command, which returns once dispatched. Checks cover the answer's
 * ok flag and payload text, the events the app emitted, and the files left in the data folder, so
 * a refused call can be shown to change nothing.
 */
#include "lib/commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "features/radar/radar_services.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/posix/loopback_listener.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "records/daily_log_json.hpp"
#include "records/preferences_json.hpp"
#include "runtime/backend.hpp"
#include "store/data_store.hpp"
#include "support/command_call.hpp"
#include "support/fake_app.hpp"
#include "support/fake_google.hpp"
#include "support/stalled_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::call_command;
using testing::CommandAnswer;

// Matching is exact: a changed case, a trailing space, an extra suffix, the empty name and a bare
// prefix are each left unhandled.
TEST(Commands, OnlyExactNamesOfBuiltCommandsAreHandled) {
  testing::FakeApp app;
  for (const char* name : {"Get_snapshot", "get_snapshot ", "get_snapshots", "", "mutate_"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(testing::start_command(app, name).handled);
  }
}

// No Backend is managed here, so the command fails with the missing-state text instead of reaching
// any store.
TEST(Commands, GetSnapshotWithoutTheBackendAnswersTheMissingState) {
  testing::FakeApp app;
  const CommandAnswer answer = call_command(app, "get_snapshot");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload,
            "state not managed for field `backend` on command `get_snapshot`. You must call "
            "`.manage()` before using this command");
}

// A store opened on an empty folder starts with a task list holding "First habit", which the
// snapshot carries. A read emits no event.
TEST(Commands, GetSnapshotAnswersTheSeededDataAndSendsNoEvent) {
  const testing::TempFolder temp;
  const auto& folder = temp.path();
  auto zone = fixed_zone(std::chrono::hours(1));
  auto store = open_store(folder / ".dev-data", folder / "preferences.json",
                          StoreEnv{real_file_system(), *zone, system_now_ms});
  ASSERT_TRUE(store.ok()) << store.error();

  testing::FakeApp app;
  app.state().manage(std::make_shared<Backend>(
      Backend{make_channel<RuntimeMessage>().first, &app, std::move(*store)}));
  const CommandAnswer answer = call_command(app, "get_snapshot");
  ASSERT_TRUE(answer.ok) << answer.payload;
  EXPECT_NE(answer.payload.find(R"("tasks":["First habit"])"), std::string::npos) << answer.payload;
  EXPECT_TRUE(app.emitted().empty());
  std::filesystem::remove_all(folder);
}

// The program's store on a seeded private folder, managed as the Backend.
struct MutateFixture {
  // A failed open throws, which fails whichever test builds the fixture. The members are all
  // constructed before this body runs, so folder, zone and app are ready here.
  MutateFixture() {
    auto opened = open_store(folder.path() / ".dev-data", folder.path() / "preferences.json",
                             StoreEnv{real_file_system(), *zone, system_now_ms});
    if (!opened) throw std::runtime_error(opened.error());
    app.state().manage(std::make_shared<Backend>(
        Backend{make_channel<RuntimeMessage>().first, &app, std::move(*opened)}));
  }
  Path data() const { return folder.path() / ".dev-data"; }
  // Maps each name in the data folder to its text, leaving out names read_text cannot read. Tests
  // take this map before and after a call to prove no file changed.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> texts;
    for (const auto& name : testing::folder_names(data())) {
      if (const auto text = testing::read_text(data() / name)) texts[name] = *text;
    }
    return texts;
  }

  testing::TempFolder folder;
  std::unique_ptr<LocalZone> zone = fixed_zone(std::chrono::hours(1));
  testing::FakeApp app;
};

// The exact emitted list for one change announcement: the event name with the payload text "null".
const std::vector<std::pair<std::string, std::string>> kChanged = {{"tolvik://changed", "null"}};

// set_task writes the daily log file and answers the whole snapshot, with no creditedMinutes
// field.
TEST(Commands, MutateWritesTheTaskAndAnnouncesIt) {
  MutateFixture f;
  const CommandAnswer answer = call_command(
      f.app, "mutate",
      R"({"operation":{"task":"First habit","kind":"set_task","done":true,"date":"2026-11-02"}})");
  ASSERT_TRUE(answer.ok) << answer.payload;
  EXPECT_TRUE(answer.payload.starts_with(R"({"snapshot":{"settings":)")) << answer.payload;
  EXPECT_NE(answer.payload.find(R"("dailyLog":{"2026-11-02":["First habit"]})"), std::string::npos);
  EXPECT_EQ(answer.payload.find("creditedMinutes"), std::string::npos);
  EXPECT_EQ(f.app.emitted(), kChanged);
  const auto log =
      parse_daily_log_text(*testing::read_text(f.data() / "daily-log-Daily_Tasks.json"));
  ASSERT_TRUE(log);
  EXPECT_EQ(*log, (DailyLogFile{DailyLogFile::Entries{{"2026-11-02", {"First habit"}}}}));

  // stop_timer with no running timer still succeeds. It credits zero minutes and ends the answer
  // with its explanatory message.
  const CommandAnswer stop = call_command(f.app, "mutate", R"({"operation":["stop_timer"]})");
  ASSERT_TRUE(stop.ok) << stop.payload;
  EXPECT_TRUE(stop.payload.ends_with(
      R"(,"creditedMinutes":0,"message":"Less than a minute or no uncredited focus; nothing counted."})"));
}

// The store refuses to archive the only active task. The change event is still emitted, but the
// files stay identical.
TEST(Commands, AMutateTheStoreRefusesStillAnnouncesAChange) {
  MutateFixture f;
  const auto before = f.files();
  const CommandAnswer answer = call_command(
      f.app, "mutate", R"({"operation":{"kind":"archive_task","task":"First habit"}})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "Keep at least one active task");
  EXPECT_EQ(f.app.emitted(), kChanged);
  EXPECT_EQ(f.files(), before);
}

// Each case fails while the arguments are decoded, before the store is reached. The positional
// array form counts the elements after the kind: ["rename_task","a"] has one, short of the three
// RenameTask needs, and ["archive_task","a",null,3] has three against two.
TEST(Commands, MutateArgumentsThatCannotBeReadAnswerAtOnceAndChangeNothing) {
  struct Case {
    std::string name;
    std::string args;
    std::string message;  // after "invalid args `operation` for command `mutate`: "
  };
  const Case cases[] = {
      {"no operation", R"({"op":{}})", "command mutate missing required key operation"},
      {"a text", R"({"operation":"set_task"})",
       "invalid type: string \"set_task\", expected internally tagged enum Operation"},
      {"an unknown kind", R"({"operation":{"kind":"Set_task"}})",
       "unknown variant `Set_task`, expected one of `set_task`, `set_subtask`, `rename_task`, "
       "`archive_task`, `start_timer`, `save_spaces`, `reset_starter`, `stop_timer`, "
       "`settle_timer`, `log_sleep`, `start_plan`, `stop_plan`, `clear_sleep`, `save_settings`"},
      {"a kind that is no text", R"({"operation":{"kind":7}})",
       "invalid type: integer `7`, expected variant identifier"},
      {"an unknown field", R"({"operation":{"kind":"archive_task","task":"x","when":1}})",
       "unknown field `when`, expected `task` or `space`"},
      {"a wrong type",
       R"({"operation":{"kind":"set_task","date":"2026-11-02","task":"x","done":1}})",
       "invalid type: integer `1`, expected a boolean"},
      {"minutes beyond 32 bits",
       R"({"operation":{"kind":"start_timer","timerType":"focus","minutes":4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {"a negative minute count",
       R"({"operation":{"kind":"start_timer","timerType":"focus","minutes":-1}})",
       "invalid value: integer `-1`, expected u32"},
      {"a positional form too short", R"({"operation":["rename_task","a"]})",
       "invalid length 1, expected struct variant Operation::RenameTask with 3 elements"},
      {"a positional form too long", R"({"operation":["archive_task","a",null,3]})",
       "invalid length 3, expected 2 elements in sequence"},
      {"a unit kind with a payload", R"({"operation":["stop_timer",1]})",
       "invalid length 1, expected 0 elements in sequence"},
  };
  // One fixture serves every case, so each refused call must leave no event and no write behind
  // for the checks at the end.
  MutateFixture f;
  const auto before = f.files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandAnswer answer = call_command(f.app, "mutate", c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, "invalid args `operation` for command `mutate`: " + c.message);
  }
  EXPECT_TRUE(f.app.emitted().empty());
  EXPECT_EQ(f.files(), before);
}

// The window's thread dispatches every call of the page: a dispatch that waited for the store or
// the disk would freeze the window, the tray and the exit for as long as a slow synced folder
// takes.
TEST(Commands, DispatchReturnsWhileACommitHangsInItsWriteAndTheAnswersFollowIt) {
  testing::TempFolder folder;
  // Wraps the real file system so that one chosen call can be held until release.
  testing::StalledFileSystem fs(real_file_system());
  auto zone = fixed_zone(std::chrono::hours(1));
  auto opened = open_store(folder.path() / ".dev-data", folder.path() / "preferences.json",
                           StoreEnv{fs, *zone, system_now_ms});
  ASSERT_TRUE(opened) << opened.error();
  // The preferences text is taken before the store moves into the Backend, so set_preferences can
  // later send it back unchanged.
  const std::string preferences = write_preferences_pretty(*get_preferences(**opened));
  testing::FakeGoogleServer google;
  testing::FakeApp app;
  app.state().manage(std::make_shared<Backend>(
      Backend{make_channel<RuntimeMessage>().first, &app, std::move(*opened)}));
  // Radar services point at the loopback fake Google server, so radar commands have managed state
  // without reaching any outside host.
  RadarPlatform radar;
  radar.http = make_curl_http_client(CurlOptions{true});
  radar.secrets = std::make_unique<testing::FakeSecretStore>();
  radar.browser = std::make_unique<testing::FollowingBrowser>([](const FormPairs&) { return ""; });
  radar.bind_loopback = bind_loopback_listener;
  radar.endpoints = loopback_google_endpoints(google.port());
  manage_radar_services(app, std::move(radar));

  // The next write of a new file will hang, and the mutate's commit reaches exactly such a write.
  fs.stall_at(FileCall::write_new_file);
  testing::StartedCommand tick = testing::start_command(
      app, "mutate",
      R"({"operation":{"task":"First habit","kind":"set_task","done":true,"date":"2026-11-02"}})");
  // The other commands must start only once the tick sits inside its write. Otherwise they could
  // finish before the store is busy and prove nothing.
  ASSERT_TRUE(fs.wait_until_held()) << "the tick never reached its write";

  struct Case {
    std::string command;
    std::string args;
    bool ok;
    std::string error;  // when not ok
  };
  const Case cases[] = {
      {"get_snapshot", "{}", true, ""},
      {"mutate", R"({"operation":["stop_timer"]})", true, ""},
      {"set_preferences", R"({"preferences":)" + preferences + "}", true, ""},
      {"resolve_conflict", R"({"file":"tasks.json","action":"discard"})", false,
       "Unknown conflict copy"},
      {"radar_items", "{}", true, ""},
      {"radar_request_access", "{}", true, ""},
      {"radar_google_connect", R"({"clientId":"x","clientSecret":"s"})", false,
       "That does not look like a Google OAuth client ID (it ends in "
       ".apps.googleusercontent.com)."},
      {"radar_google_disconnect", "{}", true, ""},
  };
  std::vector<std::future<testing::StartedCommand>> dispatched;
  // Each dispatch runs on its own thread, so a dispatch that blocks on the stalled write fails by
  // its 20-second timeout instead of hanging the test.
  for (const Case& c : cases) {
    dispatched.push_back(std::async(
        std::launch::async, [&app, &c] { return testing::start_command(app, c.command, c.args); }));
    EXPECT_EQ(dispatched.back().wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << c.command << " waited for the stalled write";
  }
  // The write is released only after every dispatch has returned. Their answers may still be
  // pending and are awaited below.
  fs.release();

  ASSERT_EQ(tick.answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(tick.answer.get().ok);
  // resolve_conflict fails because no conflict copy exists, and radar_google_connect fails at its
  // client ID check. Every other answer is ok.
  for (size_t i = 0; i < dispatched.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.command);
    testing::StartedCommand started = dispatched[i].get();
    ASSERT_TRUE(started.handled);
    ASSERT_EQ(started.answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const testing::CommandAnswer answer = started.answer.get();
    EXPECT_EQ(answer.ok, c.ok) << answer.payload;
    if (!c.ok) {
      EXPECT_EQ(answer.payload, c.error);
    }
  }
}

}  // namespace
}  // namespace tolvik
