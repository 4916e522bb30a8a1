// The runtime's notices through D-Bus to a real session bus: recording stand-ins of the
// notification service on it (python3-dbusmock), or no service at all. Run by
// notification_session, which sets up the buses.
#include "platform/linux/notifier.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "records/interface.hpp"
#include "store/save_preferences.hpp"
#include "store/scan.hpp"
#include "support/fake_app.hpp"
#include "support/fake_desktop.hpp"
#include "support/reminder_snapshot.hpp"
#include "support/store_fixture.hpp"

namespace tolvik::linux_desktop {
namespace {

using namespace std::chrono_literals;

// The fixture's clock reads 11:00 local; the next whole hour chimes with a sound.
constexpr std::int64_t kNoon = testing::kFixtureNow + 3'600'000;

// The runtime thread stepped by hand with the real notifier and only the hourly chime on.
struct ChimeRun {
  testing::StoreFixture files;
  std::shared_ptr<DataStore> store = *files.open();
  testing::FakeApp app;
  std::unique_ptr<RuntimeLoop> loop;

  ChimeRun() {
    Preferences preferences = *get_preferences(*store);
    Features& f = preferences.features;
    testing::reminders_off(f);
    f.sleep = false;
    f.hourly_chime.enabled = true;
    EXPECT_TRUE(save_preferences(*store, preferences));
    auto [sender, receiver] = make_channel<RuntimeMessage>();
    RuntimeServices services;
    services.notifier = make_desktop_notifier("Tolvik", "tolvik");
    loop = std::make_unique<RuntimeLoop>(
        app, store, sender, std::move(receiver),
        std::make_unique<testing::FakeTray>(std::make_shared<testing::TrayRecord>()), services);
  }

  void step(std::int64_t now_ms) {
    files.now = now_ms;
    loop->pass(now_ms);
    loop->wait(0ms);
  }
  // Passes at this moment until the notices asked for have answered; they come from another
  // thread, like the outcome of every notification.
  void settle(std::int64_t now_ms, std::chrono::seconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until && recorded_count() == 0) loop->wait(50ms);
    loop->wait(500ms);
    step(now_ms);
  }
  static std::size_t recorded_count();
  std::optional<DataIssue> issue(const std::string& context) {
    const auto snapshot = load_snapshot(*store);
    for (const DataIssue& issue : snapshot->issues) {
      if (issue.file == "runtime:" + context) return issue;
    }
    return std::nullopt;
  }
};

struct Notify {
  std::string app;
  std::string summary;
  std::string body;
  std::optional<std::string> sound;
};

// Every Notify call the stand-in service recorded, in order.
std::vector<Notify> recorded_notifies() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_TRUE(bus) << (error ? error->message : "");
  if (!bus) return {};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.DBus.Mock", "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  EXPECT_TRUE(reply) << (error ? error->message : "");
  if (!reply) return {};
  std::vector<Notify> found;
  GVariantIter* calls = nullptr;
  g_variant_get(reply, "(a(tsav))", &calls);
  guint64 when = 0;
  const gchar* method = nullptr;
  GVariantIter* args = nullptr;
  while (g_variant_iter_loop(calls, "(t&sav)", &when, &method, &args)) {
    if (std::string(method) != "Notify") continue;
    std::vector<GVariant*> values;
    while (GVariant* boxed = g_variant_iter_next_value(args)) {
      values.push_back(g_variant_get_variant(boxed));
      g_variant_unref(boxed);
    }
    // Notify(app_name, replaces_id, icon, summary, body, actions, hints, timeout)
    if (values.size() == 8) {
      Notify notify{g_variant_get_string(values[0], nullptr),
                    g_variant_get_string(values[3], nullptr),
                    g_variant_get_string(values[4], nullptr), std::nullopt};
      const gchar* sound = nullptr;
      if (g_variant_lookup(values[6], "sound-name", "&s", &sound)) notify.sound = sound;
      found.push_back(std::move(notify));
    } else {
      ADD_FAILURE() << "Notify with " << values.size() << " arguments";
    }
    for (GVariant* value : values) g_variant_unref(value);
  }
  g_variant_iter_free(calls);
  g_variant_unref(reply);
  return found;
}

std::size_t ChimeRun::recorded_count() {
  return recorded_notifies().size();
}

// Shows one notice and waits for its outcome.
Status show_and_wait(const std::string& title, const std::string& body, const std::string& sound) {
  std::promise<Status> outcome;
  make_desktop_notifier("Tolvik", "tolvik")
      ->show(title, body, sound, [&](Status shown) { outcome.set_value(std::move(shown)); }, {});
  return outcome.get_future().get();
}

TEST(NotifierWithService, TheChimeReachesTheServiceWithItsSoundOthersWithoutOne) {
  ChimeRun run;
  run.step(testing::kFixtureNow);
  run.step(kNoon);
  run.settle(kNoon + 1000);
  ASSERT_FALSE(run.issue("notifications"));

  ASSERT_TRUE(show_and_wait("Focus ended", "Break started · 5 min", ""));

  const std::vector<Notify> notifies = recorded_notifies();
  ASSERT_EQ(notifies.size(), 2u);
  EXPECT_EQ(notifies[0].app, "Tolvik");
  EXPECT_EQ(notifies[0].summary, "It's 12 pm");
  EXPECT_EQ(notifies[0].body, "");
  EXPECT_EQ(notifies[0].sound, "message-new-instant");
  EXPECT_EQ(notifies[1].summary, "Focus ended");
  EXPECT_EQ(notifies[1].body, "Break started · 5 min");
  EXPECT_EQ(notifies[1].sound, std::nullopt);
}

TEST(NotifierWithoutService, ShowingFailsAndTheRuntimeListsItUnderNotifications) {
  const Status direct = show_and_wait("Title", "Body", "Glass");
  ASSERT_FALSE(direct);
  EXPECT_NE(direct.error().find("org.freedesktop.Notifications"), std::string::npos)
      << direct.error();

  ChimeRun run;
  run.step(testing::kFixtureNow);
  run.step(kNoon);
  for (int i = 0; i < 100 && !run.issue("notifications"); ++i) run.loop->wait(100ms);
  const auto issue = run.issue("notifications");
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->message, direct.error());
  const auto events = run.app.emitted();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& event) {
    return event.first == "tolvik://error" &&
           event.second.find("\"notifications\"") != std::string::npos;
  }));
}

// Run with the stand-in service stopped (SIGSTOP), as a frozen desktop shell is: it takes calls
// and answers none. TOLVIK_STOPPED_SERVICE holds its process id.
TEST(NotifierWithStoppedService, APassNeverWaitsForTheServiceAndItsNoticeStillArrives) {
  const char* pid = std::getenv("TOLVIK_STOPPED_SERVICE");
  ASSERT_TRUE(pid) << "run by notification_session";
  ChimeRun run;
  run.step(testing::kFixtureNow);
  run.step(kNoon);  // asks for the chime; a pass that waited would end in D-Bus's time-out
  run.step(kNoon + 1000);
  EXPECT_FALSE(run.issue("notifications"));

  ASSERT_EQ(kill(std::atoi(pid), SIGCONT), 0);
  run.settle(kNoon + 2000);
  const std::vector<Notify> notifies = recorded_notifies();
  ASSERT_EQ(notifies.size(), 1u);
  EXPECT_EQ(notifies[0].summary, "It's 12 pm");
  EXPECT_FALSE(run.issue("notifications"));
}

// Run with a stand-in that takes every call and answers none (silent_notifications.py).
TEST(NotifierWithSilentService, NoticesReachItWithoutWaitingForTheAnswersAndLateOnesStayAway) {
  // No answer is waited for long enough to end a call within the test.
  const auto notifier = make_desktop_notifier("Tolvik", "tolvik", std::chrono::hours(1));
  std::atomic<int> outcomes{0};
  const auto count = [&outcomes](const Status&) { ++outcomes; };
  notifier->show("Too late", "", "", count, [] { return false; });
  for (const std::string title : {"One", "Two", "Three", "Four", "Five"}) {
    notifier->show(title, "", "", count, [] { return true; });
  }
  // A notifier that waited for each answer would send the second only after the first call's
  // outcome: the five arrive with none.
  std::vector<Notify> notifies;
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < until && outcomes == 0) {
    notifies = recorded_notifies();
    if (notifies.size() >= 5) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(outcomes, 0);
  std::vector<std::string> titles;
  for (const Notify& notify : notifies) titles.push_back(notify.summary);
  EXPECT_EQ(titles, (std::vector<std::string>{"One", "Two", "Three", "Four", "Five"}));
}

}  // namespace
}  // namespace tolvik::linux_desktop
