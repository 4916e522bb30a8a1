// The radar on the fake Google server, plugged into a runtime loop that the test steps by hand.
#include <gtest/gtest.h>

#include <atomic>

#include "features/google/google_fixture.hpp"
#include "features/radar/radar_services.hpp"
#include "runtime/runtime_loop.hpp"
#include "store/data_store.hpp"
#include "store/save_preferences.hpp"
#include "support/fake_app.hpp"
#include "support/fake_desktop.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;
using testing::FakeNotifier;
using testing::ServedReply;
using Shown = FakeNotifier::Shown;

constexpr std::int64_t kMinute = 60'000;
// The fixture's clock reads 11:00 local (UTC+1) on 2026-11-02; the alerts are set for 12:00.
constexpr std::int64_t kAlert = testing::kFixtureNow + 60 * kMinute;
constexpr const char* kEventsPath = "/calendar/v3/calendars/me/events";

// Builds the whole radar runtime in one place. The Radar pointer borrows from the app's
// RadarServices state, so it lives only as long as `app`. Members are destroyed in reverse order,
// so `loop` goes first, before the app, the store and the fakes it was handed.
struct RadarRuntime {
  testing::StoreFixture files;
  std::shared_ptr<DataStore> store;
  testing::FakeApp app;
  testing::FakeGoogleServer server;
  std::shared_ptr<testing::TrayRecord> tray = std::make_shared<testing::TrayRecord>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  testing::FakeWatcher watcher;
  Radar* radar = nullptr;
  // Counts calls to the wake callback. Tests compare it before and after a pass to tell whether
  // that pass asked for a refresh.
  std::atomic<int> wakes{0};
  std::unique_ptr<RuntimeLoop> loop;

  // Signed in with calendar access, an essay due tomorrow, the tray showing the next deadline and
  // every other reminder off but the ones a test turns on.
  explicit RadarRuntime(const std::function<void(Features&)>& features = {}) {
    // Both results are dereferenced without a check, so a store that fails to open stops the
    // fixture here.
    store = *files.open();
    Preferences preferences = *get_preferences(*store);
    preferences.tray_display = TrayDisplay::next_deadline;
    Features& f = preferences.features;
    f.check_ins.enabled = false;
    f.streak_saver.enabled = false;
    f.movement_nudges.enabled = false;
    f.hourly_chime.enabled = false;
    f.sleep = false;
    f.radar.alert_time = "12:00";
    if (features) features(f);
    // Saved before the radar is managed and the loop is built, because `refresh()` and the loop
    // read these preferences back from the store.
    EXPECT_TRUE(save_preferences(*store, preferences));

    auto secrets = std::make_unique<testing::FakeSecretStore>();
    // Seeds a stored credential that already holds the calendar read-only scope, so no sign-in
    // flow runs.
    secrets->entries[{std::string(kCredentialTarget), std::string(kCredentialUser)}] =
        json::to_compact(testing::signed_in("https://www.googleapis.com/auth/calendar.readonly"));
    RadarPlatform platform;
    platform.http = make_curl_http_client(CurlOptions{true});
    platform.secrets = std::move(secrets);
    platform.browser = std::make_unique<testing::FollowingBrowser>(nullptr);
    platform.bind_loopback = bind_loopback_listener;
    // Points every Google endpoint at the fake server's loopback port.
    platform.endpoints = loopback_google_endpoints(server.port());
    platform.zone = files.zone.get();
    // The radar reads the same `files.now` that `step()` moves forward, so the radar and the loop
    // keep one clock.
    platform.now_ms = [this] { return files.now; };
    manage_radar_services(app, std::move(platform));
    radar = &app.state().try_get<RadarServices>()->radar();
    // Stands in for the worker: counts what the readers ask of it.
    radar->set_wake([this] { ++wakes; });

    server.route("POST", "/token", ServedReply{200, R"({"access_token":"at","expires_in":3600})"});
    server.route("GET", "/calendar/v3/users/me/calendarList",
                 ServedReply{200, R"({"items":[{"id":"me","summary":"Studies"}]})"});
    // One event, starting at 09:00 UTC the day after the fixture's date. That gives the "1d" title
    // and "Due tomorrow"; the alert body takes "Studies" from the calendar list.
    server.route("GET", kEventsPath,
                 ServedReply{200, R"({"items":[{"id":"e","summary":"Essay on tides",)"
                                  R"("start":{"dateTime":"2026-11-03T09:00:00Z"}}]})"});

    auto [tx, rx] = make_channel<RuntimeMessage>();
    RuntimeServices services;
    services.notifier = notifier;
    services.watch_folder = watcher.factory();
    // `services` is filled in here, before it is handed to the loop below.
    plug_radar_into_runtime(*radar, services);
    loop = std::make_unique<RuntimeLoop>(app, store, tx, std::move(rx),
                                         std::make_unique<testing::FakeTray>(tray), services);
  }

  // What the worker does when woken, at the current moment.
  void refresh() {
    // Reads the config back from the store on each call, so a fixture built with the radar off
    // refreshes with it off. The 300000 is five minutes in milliseconds. The result is dropped,
    // and tests inspect `cache_copy()` and the tray instead.
    const RadarConfig config = get_preferences(*store)->features.radar;
    (void)radar->refresh_radar(config, true, 300000, files.now);
  }
  // The clock is set before the pass so that the radar's `now_ms` and the pass agree. `wait(0ms)`
  // returns at once, after taking whatever is already queued.
  void step(std::int64_t now_ms) {
    files.now = now_ms;
    loop->pass(now_ms);
    loop->wait(0ms);
  }
  std::string title() {
    // The tray record is written under its own mutex, so it is read under the same one; with no
    // titles yet, the result is "".
    std::lock_guard lock(tray->mutex);
    return tray->titles.empty() ? "" : tray->titles.back();
  }
};

TEST(RuntimeRadar, TheTrayNamesTheNextDeadlineAndAsksForARefreshWhenStale) {
  RadarRuntime f;
  f.step(testing::kFixtureNow);
  // Before the first refresh there is no cache, so the placeholder shows and the pass requests a
  // wake.
  EXPECT_EQ(f.title(), "Deadlines");  // never refreshed yet
  EXPECT_GT(f.wakes.load(), 0);

  f.refresh();
  const int asked = f.wakes.load();
  f.step(testing::kFixtureNow + 1000);  // the title is read on every pass, not only each minute
  EXPECT_EQ(f.title(), "Essay on tides · 1d");
  EXPECT_EQ(f.tray->tooltips.back(), "Tolvik · Essay on tides · 1d");
  EXPECT_EQ(f.wakes.load(), asked);  // fresh: nothing asked

  // Six minutes is past the 300000 ms limit given to `refresh()`, so the cache counts as stale and
  // a wake is requested again.
  f.step(testing::kFixtureNow + 6 * kMinute);  // older than five minutes
  EXPECT_GT(f.wakes.load(), asked);
  EXPECT_EQ(f.server.requests_to(kEventsPath).size(), 1u);  // the pass itself never fetches
}

TEST(RuntimeRadar, WithTheRadarOffTheTrayFallsBackWithoutReadingIt) {
  RadarRuntime f([](Features& features) { features.radar.enabled = false; });
  f.refresh();
  f.step(testing::kFixtureNow);
  EXPECT_EQ(f.title(), "Tolvik");
  EXPECT_EQ(f.wakes.load(), 0);
}

// `late_ms` is how far after 12:00 the first pass lands; `shown` says whether the alert should
// still fire.
struct LateCase {
  const char* name;
  std::int64_t late_ms;
  bool shown;
};

class RadarLateness : public ::testing::TestWithParam<LateCase> {};

TEST_P(RadarLateness, ADueAlertIsShownOnceWithinItsLimit) {
  RadarRuntime f;
  f.refresh();
  f.step(testing::kFixtureNow);
  // A first pass at 11:00, then one at the late moment and three more a minute apart. This checks
  // that later passes do not show the alert again.
  f.step(kAlert + GetParam().late_ms);  // the computer slept through the alert
  for (int minute = 1; minute <= 3; ++minute)
    f.step(kAlert + GetParam().late_ms + minute * kMinute);
  std::vector<Shown> expected;
  if (GetParam().shown)
    expected.push_back({"Due tomorrow: Essay on tides", "Essay on tides · Studies", ""});
  EXPECT_EQ(f.notifier->shown, expected);
}

INSTANTIATE_TEST_SUITE_P(RuntimeRadar, RadarLateness,
                         ::testing::Values(LateCase{"on_time", 0, true},
                                           LateCase{"at_the_limit", 7'200'000, true},
                                           LateCase{"past_the_limit", 7'200'001, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RuntimeRadar, GoogleRefusingLeavesThePassWhole) {
  // The hourly chime is turned on so that the 12:00 pass has something to show even though the
  // radar failed.
  RadarRuntime f([](Features& features) { features.hourly_chime.enabled = true; });
  f.server.route("GET", "/calendar/v3/users/me/calendarList", ServedReply{503, "{}"});
  f.refresh();
  ASSERT_TRUE(f.radar->cache_copy().error.has_value());
  f.step(testing::kFixtureNow);
  EXPECT_EQ(f.title(), "No deadlines");
  EXPECT_EQ(f.tray->menus.size(), 1u);
  f.step(kAlert);
  // Only the chime appears, with its sound as the third field; a failed refresh gives no deadline
  // alert.
  EXPECT_EQ(f.notifier->shown, (std::vector<Shown>{{"It's 12 pm", "", "Glass"}}));
}

TEST(RuntimeRadar, AFailureAfterASuccessKeepsTheTitleAndTheAlert) {
  RadarRuntime f;
  f.refresh();
  // The second refresh fails on malformed events. The test expects the deadline from the first
  // refresh to survive in the title and the alert.
  f.server.route("GET", kEventsPath, ServedReply{500, "not json"});
  f.refresh();
  ASSERT_TRUE(f.radar->cache_copy().error.has_value());
  f.step(testing::kFixtureNow);
  EXPECT_EQ(f.title(), "Essay on tides · 1d");
  f.step(kAlert);
  EXPECT_EQ(f.notifier->shown.size(), 1u);
}

}  // namespace
}  // namespace tolvik
