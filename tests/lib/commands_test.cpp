#include "lib/commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "platform/posix/posix_file_system.hpp"
#include "runtime/backend.hpp"
#include "store/data_store.hpp"
#include "support/fake_app.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;

struct Answer {
  bool ok = false;
  std::string payload;
};

// Invokes a command and waits for its one answer.
std::pair<bool, Answer> invoke(App& app, std::string name) {
  auto answered = std::make_shared<std::promise<Answer>>();
  auto answer = answered->get_future();
  CommandCall call{std::move(name), "{}", Responder([answered](bool ok, std::string payload) {
                     answered->set_value({ok, std::move(payload)});
                   })};
  const bool handled = invoke_handler(app, call);
  if (!handled) return {false, {}};
  EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
  return {true, answer.get()};
}

TEST(Commands, OnlyExactNamesOfBuiltCommandsAreHandled) {
  testing::FakeApp app;
  for (const char* name : {"Get_snapshot", "get_snapshot ", "get_snapshots", "", "mutate_"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(invoke(app, name).first);
  }
}

TEST(Commands, GetSnapshotWithoutTheBackendAnswersTheMissingState) {
  testing::FakeApp app;
  const auto [handled, answer] = invoke(app, "get_snapshot");
  ASSERT_TRUE(handled);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload,
            "state not managed for field `backend` on command `get_snapshot`. You must call "
            "`.manage()` before using this command");
}

TEST(Commands, GetSnapshotAnswersTheSeededDataAndSendsNoEvent) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "tolvik-commands";
  std::filesystem::remove_all(folder);
  auto zone = fixed_zone(std::chrono::hours(1));
  auto store = open_store(folder / ".dev-data", folder / "preferences.json",
                          StoreEnv{real_file_system(), *zone, system_now_ms});
  ASSERT_TRUE(store.ok()) << store.error();

  testing::FakeApp app;
  app.state().manage(std::make_shared<Backend>(
      Backend{make_channel<RuntimeMessage>().first, &app, std::move(*store)}));
  const auto [handled, answer] = invoke(app, "get_snapshot");
  ASSERT_TRUE(handled);
  ASSERT_TRUE(answer.ok) << answer.payload;
  EXPECT_NE(answer.payload.find(R"("tasks":["First habit"])"), std::string::npos) << answer.payload;
  EXPECT_TRUE(app.emitted().empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tolvik
