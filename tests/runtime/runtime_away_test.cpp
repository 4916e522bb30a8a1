// Away detection on the runtime thread's passes, over a real store stepped by hand.
#include <gtest/gtest.h>

#include "features/away/away.hpp"
#include "runtime/runtime_loop.hpp"
#include "store/data_store.hpp"
#include "store/mutation.hpp"
#include "store/save_preferences.hpp"
#include "support/fake_app.hpp"
#include "support/fake_desktop.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;
using Shown = testing::FakeNotifier::Shown;

// kStart is the fixture's clock at the moment the test begins, and the session is started then.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kStart = testing::kFixtureNow;

// Untouched since an hour before the session.
struct StillIdle : IdleSource {
  // Returns now as the current tick and a last-input tick one hour before kStart, both cast to 32
  // bits. Every sample therefore shows the user idle since before the session began. samples
  // counts the calls, so the test can see whether the loop sampled at all.
  std::optional<InputTicks> sample(std::chrono::milliseconds) override {
    ++samples;
    return InputTicks{static_cast<std::uint32_t>(now),
                      static_cast<std::uint32_t>(kStart - 3'600'000)};
  }
  std::int64_t now = 0;
  int samples = 0;
};

// Every other reminder is switched off and a 25-minute focus timer is started before the loop
// exists. The only behaviour left to watch is the away tick.
TEST(RuntimeAway, TheLoopWatchesAFocusSessionFromItsFirstSnapshotOn) {
  testing::StoreFixture files;
  std::shared_ptr<DataStore> store = *files.open();
  Preferences preferences = *get_preferences(*store);
  preferences.features.sleep = false;
  preferences.features.hourly_chime.enabled = false;
  preferences.features.check_ins.enabled = false;
  preferences.features.movement_nudges.enabled = false;
  preferences.features.streak_saver.enabled = false;
  ASSERT_TRUE(save_preferences(*store, preferences));
  ASSERT_TRUE(apply_operation_now(*store, Operation{StartTimer{"focus", 25, {}, {}}}));

  testing::FakeApp app;
  auto state = std::make_shared<AwayState>();
  auto idle = std::make_shared<StillIdle>();
  auto notifier = std::make_shared<testing::FakeNotifier>();
  auto [sender, receiver] = make_channel<RuntimeMessage>();
  RuntimeServices services;
  services.notifier = notifier;
  services.tick_away = away_tick(app, state, idle, notifier);
  RuntimeLoop loop(app, store, sender, std::move(receiver),
                   std::make_unique<testing::FakeTray>(std::make_shared<testing::TrayRecord>()),
                   services);
  // The store clock and the idle clock are set together so that both read the same moment. The
  // zero wait then drains the channel without blocking.
  const auto step = [&](std::int64_t now) {
    files.now = idle->now = now;
    loop.pass(now);
    loop.wait(0ms);
  };
  const auto away_events = [&] {
    std::vector<std::string> payloads;
    for (const auto& [event, payload] : app.emitted()) {
      if (event == "tolvik://away") payloads.push_back(payload);
    }
    return payloads;
  };

  // The first folder listing fails, so the first pass gets no snapshot, knows of no session, and
  // never samples the idle source.
  files.fs.reset_counts();
  files.fs.fail(testing::FsOp::list, 1, "Input/output error");
  step(kStart);
  EXPECT_EQ(idle->samples, 0);
  EXPECT_TRUE(away_events().empty());

  // One pass per second from one to five minutes after the start. The notifier is asked once, at
  // five minutes away, and the events show the session first as present and then as away for 5
  // minutes.
  for (std::int64_t now = kStart + kMinute; now <= kStart + 5 * kMinute; now += kSecond) step(now);
  EXPECT_EQ(notifier->shown,
            (std::vector<Shown>{{"Still focusing?", "You've been away 5 min", ""}}));
  EXPECT_EQ(away_events(),
            (std::vector<std::string>{R"({"session":1793613600000,"away":false,"awayMinutes":0})",
                                      R"({"session":1793613600000,"away":true,"awayMinutes":5})"}));

  // Stopping the timer and sending changed makes the loop reload, so the next pass reports that no
  // session is running.
  ASSERT_TRUE(apply_operation_now(*store, Operation{StopTimer{}}));
  ASSERT_TRUE(sender.send(RuntimeMessage::changed()));
  loop.wait(0ms);
  step(kStart + 5 * kMinute + kSecond);
  EXPECT_EQ(away_events().back(), R"({"session":null,"away":false,"awayMinutes":0})");
}

}  // namespace
}  // namespace tolvik
