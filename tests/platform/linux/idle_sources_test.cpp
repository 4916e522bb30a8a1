// Away detection's idle clocks beyond X: the real Wayland source against a test compositor,
// GNOME's idle monitor as a stand-in on a private bus, and which clock a session gets.
// Run by tests/platform/linux/idle_session, first without the stand-in, then with it.
#include <gio/gio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "features/away/away.hpp"
#include "platform/linux/desktop_app.hpp"
#include "platform/linux/idle_compositor.hpp"
#include "platform/linux/idle_sources.hpp"
#include "platform/linux/mutter_idle.hpp"
#include "platform/linux/wayland_idle.hpp"
#include "support/fake_app.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_folder.hpp"

namespace tolvik::linux_desktop {
namespace {

using namespace std::chrono_literals;
using testing::IdleCompositor;

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kStart = 1'793'613'600'000;

// Sets one variable for a scope, then puts back what was there.
class ScopedEnv {
 public:
  // The old value is saved before anything changes so the destructor can restore it; a nullopt
  // value unsets the variable, which is how a case says that no Wayland display is given.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // name_ is only the caller's pointer, so the name must outlive the scope, which the string
  // literals used here do.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Every compositor's socket goes into a runtime folder of the test's own.
class RuntimeDir : public ::testing::Environment {
 public:
  // The folder is made private to the user (0700), as XDG runtime folders must be, and is set
  // before any test starts a compositor, so every socket lands in it; every test then stops at
  // setup if no display can be opened.
  void SetUp() override {
    folder_.emplace();
    chmod(folder_->path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", folder_->path().c_str(), 1);
    ASSERT_TRUE(open_display(nullptr, nullptr)) << "needs a display";
  }

 private:
  std::optional<tolvik::testing::TempFolder> folder_;
};
// Registered during static initialisation, before any test runs; gtest takes ownership of the
// environment.
const auto* const kRuntimeDir = ::testing::AddGlobalTestEnvironment(new RuntimeDir);

// Polls up to 1000 times, 10 ms apart (about 10 seconds), and returns true at the first check that
// passes.
template <class Check>
bool eventually(Check check) {
  for (int i = 0; i < 1000; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Milliseconds since the last input as the source reports them, or nullopt when the sample fails,
// for example once the compositor is gone.
std::optional<std::uint32_t> idle_ms(IdleSource& source, std::chrono::milliseconds limit) {
  const auto ticks = source.sample(limit);
  if (!ticks) return std::nullopt;
  return ticks->now - ticks->last_input;
}

// The user's focus session, its start kStart, and away detection with its defaults (5 minutes).
struct AwayWatch {
  tolvik::testing::FakeApp app;
  AwayState state;
  tolvik::testing::FakeNotifier notifier;
  Snapshot snapshot;
  AwayWatch() {
    // A 60-minute focus span running from kStart to kStart + 60 minutes, so every tick time used
    // below falls inside it.
    snapshot.focus.state = TimerState{"focus", 60, kStart, kStart + 60 * kMinute, std::nullopt};
  }
  // One away-detection pass at the given time, with the status read back from the shared state so
  // calls can be compared one after another.
  AwayStatus tick(IdleSource& source, std::int64_t now) {
    tick_away_detection(app, state, &source, &notifier, snapshot, now);
    return read_away_status(state);
  }
};

TEST(WaylandIdle, TheCompositorsIdledAndResumedDriveAwayDetection) {
  IdleCompositor compositor(true);
  ScopedEnv wayland("WAYLAND_DISPLAY", compositor.socket());
  const std::unique_ptr<IdleSource> source = make_wayland_idle_source();
  ASSERT_NE(source, nullptr);
  AwayWatch watch;

  // The session's first sample asks the compositor to watch for the user's limit.
  EXPECT_EQ(watch.tick(*source, kStart), (AwayStatus{kStart, false, 0}));
  // The compositor receives the request asynchronously, so the test polls for it; 300'000 is the
  // default 5 minutes expressed in milliseconds.
  ASSERT_TRUE(eventually([&] { return compositor.notifications().size() == 1; }));
  EXPECT_EQ(compositor.notifications(), std::vector<std::uint32_t>{300'000});
  // Until the compositor says otherwise, input is recent.
  EXPECT_EQ(watch.tick(*source, kStart + 6 * kMinute), (AwayStatus{kStart, false, 0}));

  // Once the compositor reports idled, the user's limit has passed, so the reported idle time is
  // at least the 300'000 ms that was registered.
  compositor.send_idled();
  ASSERT_TRUE(eventually([&] { return idle_ms(*source, 5min) >= 300'000u; }));
  const std::uint32_t first = *idle_ms(*source, 5min);
  // The short pause gives the idle time room to grow between the two readings.
  std::this_thread::sleep_for(20ms);
  EXPECT_GE(*idle_ms(*source, 5min), first) << "the idle time grows while nobody is there";
  // The absence is counted from the reported idle time, not from the tick time: 300'000 ms /
  // 60'000 = 5 minutes, even though the tick runs at kStart + 7 minutes.
  EXPECT_EQ(watch.tick(*source, kStart + 7 * kMinute), (AwayStatus{kStart, true, 5}));
  EXPECT_EQ(watch.notifier.shown, (std::vector<tolvik::testing::FakeNotifier::Shown>{
                                      {"Still focusing?", "You've been away 5 min", ""}}));

  // Back at the keyboard: the status keeps the absence, and no second notice comes.
  compositor.send_resumed();
  // After resumed, the idle time drops back to 0 as soon as the source has seen the event.
  ASSERT_TRUE(eventually([&] { return idle_ms(*source, 5min) == 0u; }));
  EXPECT_EQ(watch.tick(*source, kStart + 8 * kMinute), (AwayStatus{kStart, true, 5}));
  compositor.send_idled();
  ASSERT_TRUE(eventually([&] { return idle_ms(*source, 5min) >= 300'000u; }));
  // A second idle period thirteen minutes later leaves the recorded absence at 5 and adds no
  // notice.
  EXPECT_EQ(watch.tick(*source, kStart + 20 * kMinute), (AwayStatus{kStart, true, 5}));
  EXPECT_EQ(watch.notifier.shown.size(), 1u);

  // A new limit takes a new notification in place of the old one.
  watch.snapshot.preferences.features.away_detection.idle_minutes = 10;
  // Moving the start makes this a new session; together with the 10-minute limit, the next tick
  // must register 600'000 ms in place of 300'000.
  watch.snapshot.focus.state->start = kStart + 30 * kMinute;
  watch.tick(*source, kStart + 30 * kMinute);
  EXPECT_TRUE(eventually(
      [&] { return compositor.notifications() == std::vector<std::uint32_t>{600'000}; }));
  // The earlier notification had idled, yet the new one reads 0 because its own idled event has
  // not arrived.
  EXPECT_EQ(idle_ms(*source, 10min), 0u) << "the old notification's absence is not this one's";
}

TEST(WaylandIdle, SamplesFailOnceTheCompositorIsGone) {
  auto compositor = std::make_unique<IdleCompositor>(true);
  ScopedEnv wayland("WAYLAND_DISPLAY", compositor->socket());
  const std::unique_ptr<IdleSource> source = make_wayland_idle_source();
  ASSERT_NE(source, nullptr);
  // A fresh source reports no idle time before the compositor sends anything.
  EXPECT_EQ(idle_ms(*source, 5min), 0u);
  // Destroying the compositor closes its socket, so the source's connection breaks.
  compositor.reset();
  EXPECT_TRUE(eventually([&] { return !source->sample(5min); }));
}

// Sets what GNOME's idle monitor stand-in answers.
void set_gnome_idle_time(std::uint64_t ms) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // ASSERT_NE returns from this void helper early, so without a bus nothing else is attempted.
  ASSERT_NE(bus, nullptr);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
      "org.freedesktop.DBus.Mock", "AddMethod",
      g_variant_new("(sssss)", "", "GetIdletime", "", "t", ("ret = " + std::to_string(ms)).c_str()),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  // A null reply means the call failed; the error's message explains why.
  EXPECT_NE(reply, nullptr) << (error ? error->message : "");
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
  g_object_unref(bus);
}

TEST(GnomeIdleMonitor, ItsIdleTimeIsRead) {
  set_gnome_idle_time(42'000);
  const std::unique_ptr<IdleSource> source = make_mutter_idle_source();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(idle_ms(*source, 5min), 42'000u);
  set_gnome_idle_time(400'000);
  EXPECT_EQ(idle_ms(*source, 5min), 400'000u);

  AwayWatch watch;
  // 400'000 ms is above the default 300'000 ms limit, so the user counts as away, and 400'000 /
  // 60'000 = 6.67 is reported as 6 whole minutes.
  EXPECT_EQ(watch.tick(*source, kStart + 10 * kMinute), (AwayStatus{kStart, true, 6}));
}

// none means that no test compositor is started for the case.
enum class Compositor { none, without_notifier, with_notifier };

void expect_choices(bool gnome_monitor_on_bus) {
  using Kind = IdleSourceKind;
  struct Case {
    const char* name;
    const char* session_type;
    Compositor compositor;
    Kind without_gnome;
    Kind with_gnome;
  };
  const Case cases[] = {
      {"X session", "x11", Compositor::none, Kind::x11_screen_saver, Kind::x11_screen_saver},
      {"Wayland with the idle notifier", "wayland", Compositor::with_notifier, Kind::idle_notifier,
       Kind::idle_notifier},
      {"Wayland without it", "wayland", Compositor::without_notifier, Kind::none,
       Kind::gnome_idle_monitor},
      {"Wayland compositor unreachable", "wayland", Compositor::none, Kind::none,
       Kind::gnome_idle_monitor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<IdleCompositor> compositor;
    if (c.compositor != Compositor::none) {
      // The constructor's flag says whether the compositor offers the idle notifier.
      compositor.emplace(c.compositor == Compositor::with_notifier);
    }
    ScopedEnv type("XDG_SESSION_TYPE", c.session_type);
    std::optional<std::string> display;
    if (compositor) {
      display = compositor->socket();
    } else if (std::string(c.session_type) == "wayland") {
      display = "wayland-gone";
    }
    ScopedEnv wayland("WAYLAND_DISPLAY", display);
    const DesktopIdleSource made = make_desktop_idle_source();
    EXPECT_EQ(made.kind, gnome_monitor_on_bus ? c.with_gnome : c.without_gnome);
    // The source is null exactly when the kind is none.
    EXPECT_EQ(made.source == nullptr, made.kind == Kind::none);
    if (made.kind == Kind::x11_screen_saver) {
      // The X source is sampled from a thread other than the one that made it, and it must still
      // give a reading.
      std::thread([&] { EXPECT_TRUE(made.source->sample(5min)); }).join();
    }
  }
}

TEST(IdleSourceChoice, WithoutGnomesMonitor) {
  expect_choices(false);
}

TEST(GnomeIdleMonitor, SessionChoice) {
  expect_choices(true);
}

}  // namespace
}  // namespace tolvik::linux_desktop
