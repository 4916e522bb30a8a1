/*
 * Tests the global-shortcut and tray actions against a real store opened on a fixture folder. The
 * FakeApp's state holds a Backend and a DesktopNotices sink. The shortcut toggle takes effect on
 * the operation thread, which runs on its own, so ShortcutFixture polls the folder and the emitted
 * events rather than expecting an immediate result. The operation tests check the gates an
 * operation passes before it is applied: the focus feature, the near-bedtime hold, the store's own
 * refusal and a failed snapshot read.
 */
#include "features/shortcuts/shortcut_actions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "features/tray/tray_actions.hpp"
#include "runtime/backend.hpp"
#include "runtime/operation_thread.hpp"
#include "store/data_store.hpp"
#include "store/save_preferences.hpp"
#include "store/scan.hpp"
#include "support/fake_app.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::FsOp;
using testing::kFixtureNow;

constexpr std::int64_t kMinute = 60'000;

struct ShortcutFixture {
  ShortcutFixture() {
    auto opened = fixture.open();
    // A failed open throws here, so no test runs with a null store.
    if (!opened) throw std::runtime_error(opened.error());
    store = *opened;
    app.state().manage(
        std::make_shared<Backend>(Backend{make_channel<RuntimeMessage>().first, &app, store}));
    // Each notice is recorded as "title: body"; the mutex guards the list, since actions may add
    // to it from another thread while the test reads it.
    app.state().manage(std::make_shared<DesktopNotices>(
        DesktopNotices{[this](const std::string& title, const std::string& body) {
          std::lock_guard lock(mutex);
          notices.push_back(title + ": " + body);
        }}));
  }
  // Each change goes through the stored preferences, so the actions read it back from the store as
  // they would in use.
  void set_features(const std::function<void(Features&)>& change) {
    Preferences preferences = *get_preferences(*store);
    change(preferences.features);
    ASSERT_TRUE(save_preferences(*store, preferences));
  }
  std::optional<TimerState> timer() { return load_folder(*store)->focus.state; }
  // The operation thread runs on its own; wait for its effect.
  bool wait_for_timer(bool running) {
    // Polls up to 500 times at 10 ms, about five seconds in total; false means the timer never
    // reached the asked state.
    for (int i = 0; i < 500; ++i) {
      if (timer().has_value() == running) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The operation thread tells the page after its commit: the test must not end before that.
  bool wait_for_events(const std::string& event, std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      std::size_t seen = 0;
      // Counts every emitted event with that name, whatever its payload.
      for (const auto& [name, payload] : app.emitted()) seen += name == event ? 1 : 0;
      if (seen >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool has_event(const std::string& event) {
    for (const auto& [name, payload] : app.emitted())
      if (name == event) return true;
    return false;
  }

  testing::StoreFixture fixture;
  std::shared_ptr<DataStore> store;
  testing::FakeApp app;
  std::mutex mutex;
  std::vector<std::string> notices;
};

TEST(GlobalShortcut, StartsAFocusTimerAndAStopsItOnTheNextPress) {
  ShortcutFixture f;
  f.set_features([](Features& features) { features.focus = true; });
  toggle_focus_from_shortcut(f.app);
  ASSERT_TRUE(f.wait_for_timer(true));
  const TimerState started = *f.timer();
  EXPECT_EQ(started.type, "focus");
  EXPECT_EQ(started.minutes, 25u);  // the first focus length
  // The timer starts at the fixture clock's current time and with no task.
  EXPECT_EQ(started.start, kFixtureNow);
  EXPECT_FALSE(started.task);

  // Ten minutes later a second press stops the timer. The credit is then keyed by the start time
  // as decimal text and holds the 10 elapsed minutes.
  f.fixture.now += 10 * kMinute;
  toggle_focus_from_shortcut(f.app);
  ASSERT_TRUE(f.wait_for_timer(false));
  // Two "changed" events, one per commit, must be seen before the test ends while the thread may
  // still be emitting.
  ASSERT_TRUE(f.wait_for_events("tolvik://changed", 2));
  const FocusData focus = load_folder(*f.store)->focus;
  ASSERT_TRUE(focus.sessions);
  EXPECT_EQ(focus.sessions->at(std::to_string(kFixtureNow)).credited_minutes, 10u);
  EXPECT_TRUE(f.has_event("tolvik://changed"));
  EXPECT_FALSE(f.has_event("tolvik://error"));
}

TEST(GlobalShortcut, WithTheFocusFeatureOffOnlyShowsTheWindow) {
  ShortcutFixture f;
  f.set_features([](Features& features) { features.focus = false; });
  toggle_focus_from_shortcut(f.app);
  // With focus off, the press only brings up the window, "show" then "focus". A short wait then
  // confirms no timer appeared.
  EXPECT_EQ(f.app.main_window.calls, (std::vector<std::string>{"show", "focus"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(f.timer());
}

// Quitting waits for the application's jobs: an action that ran beside them would be lost.
TEST(TrayAndShortcutActions, RunAsJobsOfTheApplication) {
  ShortcutFixture f;
  f.set_features([](Features& features) { features.focus = true; });
  {
    // Held, the store keeps every action from ending.
    auto held = lock_store(*f.store);
    ASSERT_TRUE(held);
    handle_tray_menu_item(f.app, "task:First habit");
    on_global_shortcut(f.app);  // starts the timer through the operation job
    // While the store lock is held, neither action can finish, so a 50 ms wait reports two
    // unfinished jobs. Leaving the block releases the lock; the second wait must then report none,
    // and both effects must be in the folder.
    EXPECT_EQ(f.app.jobs().wait_idle(std::chrono::milliseconds(50)).size(), 2u);
  }
  EXPECT_EQ(f.app.jobs().wait_idle(std::chrono::seconds(60)), std::vector<std::string>{});
  const Snapshot folder = *load_folder(*f.store);
  EXPECT_TRUE(folder.focus.state);
  EXPECT_EQ(folder.daily_log.at("2026-11-02"), std::vector<std::string>{"First habit"});
}

TEST(OperationThread, ChecksBeforeApplying) {
  struct Case {
    std::string name;
    std::function<void(ShortcutFixture&)> setup;
    Operation operation;
    bool applied;
    std::vector<std::string> notices;
    std::string error;  // the "mutation" issue reported, if any
  };
  // With a wake target of 08:00 and 16 waking hours, bedtime is midnight local time (23:00
  // UTC); 23:01 local is 59 minutes before it.
  const std::int64_t before_bed = kFixtureNow + 12 * 60 * kMinute + kMinute;
  const auto sleep_on = [before_bed](ShortcutFixture& f) {
    f.set_features([](Features& features) { features.sleep = true; });
    f.fixture.now = before_bed;
  };
  // A focus start near bedtime is held back with a notice and the window is shown, while a break
  // at the same moment passes. With focus off the operation is dropped with nothing reported. Zero
  // minutes is refused, and a failed list while reading the snapshot applies nothing; each is
  // reported as a "mutation" issue with its message.
  const Case cases[] = {
      {"a focus start near bedtime is held back",
       sleep_on,
       StartTimer{"focus", 25, {}, {}},
       false,
       {"No phone time: Open Tolvik Focus to confirm starting a session near bedtime."},
       ""},
      {"a break start at the same moment is applied",
       sleep_on,
       StartTimer{"break", 5, {}, {}},
       true,
       {},
       ""},
      {"the focus feature off drops the operation",
       [](ShortcutFixture& f) {
         f.set_features([](Features& features) { features.focus = false; });
       },
       StartTimer{"focus", 25, {}, {}},
       false,
       {},
       ""},
      {"a refusal is reported",
       nullptr,
       StartTimer{"focus", 0, {}, {}},
       false,
       {},
       "Minutes must be 1–240"},
      {"an unreadable snapshot applies nothing",
       [](ShortcutFixture& f) { f.fixture.fs.fail(FsOp::list, 1, "folder gone"); },
       StartTimer{"focus", 25, {}, {}},
       false,
       {},
       "folder gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShortcutFixture f;
    f.set_features([](Features& features) { features.focus = true; });
    if (c.setup) c.setup(f);
    f.fixture.fs.reset_counts();
    apply_tray_operation(f.app, c.operation);
    EXPECT_EQ(f.timer().has_value(), c.applied);
    EXPECT_EQ(f.notices, c.notices);
    // The window is shown exactly when a notice was given.
    EXPECT_EQ(f.app.main_window.calls.empty(), c.notices.empty());
    const std::string issue = R"({"file":"mutation","message":")" + c.error + R"("})";
    bool reported = false;
    for (const auto& [event, payload] : f.app.emitted()) {
      if (event == "tolvik://error") reported = payload == issue;
    }
    EXPECT_EQ(reported, !c.error.empty());
  }
}

TEST(OperationThread, NearBedtimeWindow) {
  struct Case {
    std::string name;
    std::int64_t before_bed_ms;  // how long before bedtime the start is asked for
    bool near;
  };
  // A start within 60 minutes before bedtime, inclusive, counts as near. Bedtime itself, anything
  // after it, and a start before the wake time do not.
  const Case cases[] = {
      {"59 minutes", 59 * kMinute, true},     {"exactly the no-phone time", 60 * kMinute, true},
      {"a minute more", 61 * kMinute, false}, {"bedtime itself", 0, false},
      {"past bedtime", -kMinute, false},      {"before the wake time", 17 * 60 * kMinute, false},
  };
  // A fixed one-hour offset makes local midnight fall 23:00 UTC, matching the bedtime used below.
  auto zone = fixed_zone(std::chrono::hours(1));
  Snapshot snapshot;
  snapshot.preferences.features.sleep = true;
  // Bedtime at midnight local time after a wake target of 08:00.
  const std::int64_t bedtime = kFixtureNow + 13 * 60 * kMinute;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operation focus = StartTimer{"focus", 25, {}, {}};
    // The start instant is bedtime minus the case's lead; for example, 59 minutes gives 23:01
    // local, inside the window.
    EXPECT_EQ(is_focus_start_near_bedtime(snapshot, focus, bedtime - c.before_bed_ms, *zone),
              c.near);
  }
}

}  // namespace
}  // namespace tolvik
