#include "lib/commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/posix/posix_file_system.hpp"
#include "records/daily_log_json.hpp"
#include "runtime/backend.hpp"
#include "store/data_store.hpp"
#include "support/command_call.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::call_command;
using testing::CommandAnswer;

TEST(Commands, OnlyExactNamesOfBuiltCommandsAreHandled) {
  testing::FakeApp app;
  for (const char* name : {"Get_snapshot", "get_snapshot ", "get_snapshots", "", "mutate_"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(testing::start_command(app, name).handled);
  }
}

TEST(Commands, GetSnapshotWithoutTheBackendAnswersTheMissingState) {
  testing::FakeApp app;
  const CommandAnswer answer = call_command(app, "get_snapshot");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload,
            "state not managed for field `backend` on command `get_snapshot`. You must call "
            "`.manage()` before using this command");
}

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
  MutateFixture() {
    auto opened = open_store(folder.path() / ".dev-data", folder.path() / "preferences.json",
                             StoreEnv{real_file_system(), *zone, system_now_ms});
    if (!opened) throw std::runtime_error(opened.error());
    app.state().manage(std::make_shared<Backend>(
        Backend{make_channel<RuntimeMessage>().first, &app, std::move(*opened)}));
  }
  Path data() const { return folder.path() / ".dev-data"; }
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

const std::vector<std::pair<std::string, std::string>> kChanged = {{"tolvik://changed", "null"}};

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

  const CommandAnswer stop = call_command(f.app, "mutate", R"({"operation":["stop_timer"]})");
  ASSERT_TRUE(stop.ok) << stop.payload;
  EXPECT_TRUE(stop.payload.ends_with(
      R"(,"creditedMinutes":0,"message":"Less than a minute or no uncredited focus; nothing counted."})"));
}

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

}  // namespace
}  // namespace tolvik
