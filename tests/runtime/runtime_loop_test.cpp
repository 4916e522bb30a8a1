/*
 * Drives RuntimeLoop by hand against a real store in a temporary folder, with a fake app, tray,
 * notifier and folder watcher. RuntimeFixture turns every reminder off except those a test enables
 * and keeps the sender of the loop's channel. Its radar_nudges service returns the alerts in
 * radar_alerts that are still ahead of now. step sets the fixture clock, runs one pass and drains
 * the channel with a zero wait. Some tests call pass and wait separately to fit watcher callbacks
 * and messages in between. Cases cover change announcements, watcher and tray failures, how late
 * each kind of notice may be shown, notification failures, and failed folder reads.
 */
#include "runtime/runtime_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "records/interface.hpp"
#include "store/data_store.hpp"
#include "store/mutation.hpp"
#include "store/paths.hpp"
#include "store/save_preferences.hpp"
#include "store/scan.hpp"
#include "support/fake_app.hpp"
#include "support/fake_desktop.hpp"
#include "support/reminder_snapshot.hpp"
#include "support/store_fixture.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;
using testing::FakeNotifier;
using Shown = FakeNotifier::Shown;

constexpr std::int64_t kMinute = 60'000;
// The fixture's clock reads 11:00 local; the next whole hour chimes.
constexpr std::int64_t kNoon = testing::kFixtureNow + 60 * kMinute;

// A store in a temporary home whose data folder is the private folder, stepped by hand.
struct RuntimeFixture {
  testing::StoreFixture files;
  std::shared_ptr<DataStore> store;
  testing::FakeApp app;
  std::shared_ptr<testing::TrayRecord> tray = std::make_shared<testing::TrayRecord>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  testing::FakeWatcher watcher;
  // Alerts the fake radar plans. Each call returns only those with at strictly after now, so an
  // alert drops out of the service once its moment has passed.
  std::vector<Nudge> radar_alerts;
  // The constructor replaces this with the sender of the channel the loop actually receives on.
  Sender<RuntimeMessage> sender = make_channel<RuntimeMessage>().first;
  std::unique_ptr<RuntimeLoop> loop;

  // Every reminder off but the ones a test turns on.
  explicit RuntimeFixture(const std::function<void(Features&)>& features = {}) {
    store = *files.open();
    Preferences preferences = *get_preferences(*store);
    Features& f = preferences.features;
    testing::reminders_off(f);
    f.sleep = false;
    if (features) features(f);
    // Preferences are saved before the loop is built, so its first pass already reads these
    // switches.
    EXPECT_TRUE(save_preferences(*store, preferences));

    auto [tx, rx] = make_channel<RuntimeMessage>();
    sender = tx;
    RuntimeServices services;
    services.notifier = notifier;
    services.watch_folder = watcher.factory();
    services.radar_nudges = [this](const Features&, std::int64_t now_ms, const LocalZone&) {
      std::vector<Nudge> ahead;
      for (const Nudge& alert : radar_alerts) {
        if (alert.at > now_ms) ahead.push_back(alert);
      }
      return ahead;
    };
    loop = std::make_unique<RuntimeLoop>(app, store, tx, std::move(rx),
                                         std::make_unique<testing::FakeTray>(tray), services);
  }

  // One pass at this moment and the wait after it, without waiting.
  void step(std::int64_t now_ms) {
    files.now = now_ms;
    loop->pass(now_ms);
    loop->wait(0ms);
  }

  int changed_events() {
    const auto events = app.emitted();
    return static_cast<int>(std::count_if(
        events.begin(), events.end(), [](const auto& e) { return e.first == "tolvik://changed"; }));
  }
  // Reloads the snapshot from the store. Runtime issues appear in it with file "runtime:" followed
  // by the context, e.g. "runtime:tray".
  bool has_issue(const std::string& context) {
    const auto snapshot = load_snapshot(*store);
    return std::any_of(snapshot->issues.begin(), snapshot->issues.end(),
                       [&](const DataIssue& issue) { return issue.file == "runtime:" + context; });
  }
};

// A radar notice for the "due" feature, tagged with kRadarKey. The id decides whether it was
// already handled.
Nudge radar_alert(std::string id, std::int64_t at) {
  return {std::move(id),          "Due soon", "Report", NudgeSource{NudgeSource::Feature{"due"}},
          std::string(kRadarKey), at};
}

// The first pass emits changed once, builds a tray menu ending in "quit", sets the title and a
// tooltip made from it, and starts watching the private folder. A pass in the same minute, or on a
// plain minute tick, adds none of these again.
TEST(RuntimeLoop, FirstPassAnnouncesOnceAndFillsTheTrayAPlainTickAnnouncesNothing) {
  RuntimeFixture f;
  f.step(testing::kFixtureNow);
  EXPECT_EQ(f.changed_events(), 1);
  ASSERT_EQ(f.tray->menus.size(), 1u);
  EXPECT_EQ(f.tray->menus[0].back().id, "quit");
  ASSERT_EQ(f.tray->titles.size(), 1u);
  EXPECT_EQ(f.tray->tooltips, std::vector<std::string>{"Tolvik · " + f.tray->titles[0]});
  EXPECT_EQ(f.watcher.started, std::vector<Path>{f.files.private_folder});

  f.step(testing::kFixtureNow + 1000);     // same minute: nothing to do
  f.step(testing::kFixtureNow + kMinute);  // a plain minute tick reloads but announces nothing
  EXPECT_EQ(f.changed_events(), 1);
  EXPECT_EQ(f.tray->menus.size(), 1u);
  EXPECT_EQ(f.watcher.started.size(), 1u);
}

// Fifty queued change events give one extra changed event, not fifty, and the following pass adds
// none.
TEST(RuntimeLoop, FiftyQueuedFolderChangesCostOneRefresh) {
  RuntimeFixture f;
  f.step(testing::kFixtureNow);
  for (int i = 0; i < 50; ++i)
    f.watcher.callback({FolderEvent::Kind::change, {"focus.json"}, false, {}});
  f.loop->wait(0ms);
  f.files.now += 1000;
  f.loop->pass(f.files.now);  // same minute: only the queued changes ask for work
  f.loop->wait(0ms);
  EXPECT_EQ(f.changed_events(), 2);
  f.step(f.files.now + 1000);
  EXPECT_EQ(f.changed_events(), 2);
}

// A tick: the commit's rename reaches the watcher while the change request still runs, then the
// request asks for the reload and tells the page itself. The program's own commit is read once;
// another writer's change in the same moment still reaches the page.
TEST(RuntimeLoop, TheProgramsOwnCommitIsReadOnceAnotherWritersChangeStillCounts) {
  struct Case {
    const char* name;
    std::string other_file;  // what another writer rewrites right after the commit; none if empty
    int loads;
    int announced;  // by the runtime thread, beside the request's own
  };
  const Case cases[] = {
      {"only the own commit", "", 1, 0},
      {"another writer rewrites the file just committed", "log", 2, 1},
      {"another writer changes another file", "sleep-data.json", 2, 1},
  };
  // The own commit alone is listed once, by the request's reload. When another writer changes a
  // file at the same moment, there is a second listing and one extra announcement from the runtime
  // thread.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeFixture f;
    f.step(testing::kFixtureNow);
    const Snapshot before = *load_snapshot(*f.store);
    const std::string log = daily_log_file_name(before.settings.habits.log_id);
    ASSERT_TRUE(apply_operation_now(
        *f.store, SetTask{"2026-11-02", before.settings.habits.tasks.at(0), true, std::nullopt}));
    std::vector<std::string> names = {log};
    if (!c.other_file.empty()) {
      const std::string other = c.other_file == "log" ? log : c.other_file;
      testing::write_text(f.files.private_folder / other, "{\"another\": \"writer\"}");
      names.push_back(other);
    }
    f.files.fs.reset_counts();
    const int events = f.changed_events();

    // The watcher reports the rename before the request asks for its reload, as the test comment
    // describes. emit_changed stands for the request asking to reload and telling the page.
    f.watcher.callback({FolderEvent::Kind::change, names, false, {}});
    f.loop->wait(0ms);
    f.loop->pass(testing::kFixtureNow + 1000);
    emit_changed(Backend{f.sender, &f.app, f.store});
    f.loop->wait(0ms);
    f.loop->pass(testing::kFixtureNow + 2000);

    // Each folder listing is one load of the snapshot, so the list count is the number of loads.
    EXPECT_EQ(f.files.fs.calls(testing::FsOp::list), c.loads);
    EXPECT_EQ(f.changed_events() - events, 1 + c.announced);
  }
}

// A refused watch is listed as a "watcher" issue. The next minute tick retries it, starting it a
// second time, and the issue clears. An error reported by the running watcher lists the issue
// again.
TEST(RuntimeLoop, WatcherErrorsAreReportedAndAFailedWatchIsRetriedEachMinute) {
  RuntimeFixture f;
  f.watcher.refuse = true;
  f.step(testing::kFixtureNow);
  EXPECT_TRUE(f.has_issue("watcher"));
  f.watcher.refuse = false;
  f.step(testing::kFixtureNow + kMinute);
  EXPECT_FALSE(f.has_issue("watcher"));
  EXPECT_EQ(f.watcher.started.size(), 2u);

  f.watcher.callback({FolderEvent::Kind::error, {}, false, "The watched folder was removed"});
  f.loop->wait(0ms);
  EXPECT_TRUE(f.has_issue("watcher"));
}

enum class Late { chime, radar, timer };

struct LateCase {
  const char* name;
  Late kind;
  std::int64_t late_ms;
  bool shown;
};

class Lateness : public ::testing::TestWithParam<LateCase> {};

// Chime and timer notices may be shown up to 120'000 ms (two minutes) late, and radar notices up
// to 7'200'000 ms (two hours). Both limits are inclusive: one millisecond more and nothing is
// shown.
TEST_P(Lateness, ANoticeFoundLateIsShownUpToItsLimit) {
  const LateCase& c = GetParam();
  RuntimeFixture f([&](Features& features) {
    features.hourly_chime.enabled = c.kind == Late::chime;
    features.radar.enabled = c.kind == Late::radar;
    features.focus = c.kind == Late::timer;
  });
  f.radar_alerts = {radar_alert("radar:due:report", kNoon)};
  std::int64_t due = kNoon;
  if (c.kind == Late::timer) {
    ASSERT_TRUE(apply_operation_now(*f.store, StartTimer{"focus", 25, std::nullopt, std::nullopt}));
    // A timer notice is due when the 25-minute focus phase ends, not at noon.
    due = testing::kFixtureNow + 25 * kMinute;
  }
  f.step(testing::kFixtureNow);
  f.step(due + c.late_ms);  // the computer slept through the notice
  std::vector<Shown> expected;
  if (c.shown) {
    switch (c.kind) {
      case Late::chime:
        expected.push_back({"It's 12 pm", "", "Glass"});
        break;
      case Late::radar:
        expected.push_back({"Due soon", "Report", ""});
        break;
      case Late::timer:
        expected.push_back({"Focus session done", "Nice work. Take a break.", ""});
    }
  }
  EXPECT_EQ(f.notifier->shown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeLoop, Lateness,
    ::testing::Values(LateCase{"chime_on_time", Late::chime, 0, true},
                      LateCase{"chime_at_the_limit", Late::chime, 120'000, true},
                      LateCase{"chime_past_the_limit", Late::chime, 120'001, false},
                      LateCase{"chime_three_minutes_late", Late::chime, 180'000, false},
                      LateCase{"radar_ninety_minutes_late", Late::radar, 90 * kMinute, true},
                      LateCase{"radar_at_the_limit", Late::radar, 7'200'000, true},
                      LateCase{"radar_past_the_limit", Late::radar, 7'200'001, false},
                      LateCase{"timer_at_the_limit", Late::timer, 120'000, true},
                      LateCase{"timer_three_minutes_late", Late::timer, 180'000, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Once its id has been handled, the notice is not shown again, even when the radar plans the same
// id for a later moment.
TEST(RuntimeLoop, AHandledIdIsNeverShownTwice) {
  RuntimeFixture f([](Features& features) { features.radar.enabled = true; });
  f.radar_alerts = {radar_alert("radar:due:report", kNoon)};
  f.step(testing::kFixtureNow);
  f.step(kNoon);
  ASSERT_EQ(f.notifier->shown.size(), 1u);
  // The radar plans the same alert again, later.
  f.radar_alerts[0].at = kNoon + 5 * kMinute;
  f.sender.send(RuntimeMessage::changed());
  f.loop->wait(0ms);
  for (std::int64_t at = kNoon + 1000; at <= kNoon + 6 * kMinute; at += kMinute) f.step(at);
  EXPECT_EQ(f.notifier->shown.size(), 1u);
}

// With auto-cycle on, the focus phase running out starts a 5-minute break. The notice says so, the
// page gets one changed event, and no "auto-cycle" issue is listed.
TEST(RuntimeLoop, AFocusBlockRunningOutStartsTheBreakAndSaysSo) {
  RuntimeFixture f([](Features& features) { features.auto_cycle.enabled = true; });
  ASSERT_TRUE(apply_operation_now(*f.store, StartTimer{"focus", 25, std::nullopt, std::nullopt}));
  f.step(testing::kFixtureNow);
  const std::int64_t end = testing::kFixtureNow + 25 * kMinute;
  const int before = f.changed_events();
  f.step(end);
  ASSERT_EQ(f.notifier->shown.size(), 1u);
  EXPECT_EQ(f.notifier->shown[0].body, "Break started · 5 min");
  EXPECT_EQ(f.changed_events(), before + 1);
  const auto snapshot = load_snapshot(*f.store);
  ASSERT_TRUE(snapshot->focus.state.has_value());
  EXPECT_EQ(snapshot->focus.state->type, "break");
  EXPECT_FALSE(f.has_issue("auto-cycle"));
}

TEST(RuntimeLoop, NotificationFailuresAreReportedAndClearedByTheNextSuccess) {
  RuntimeFixture f([](Features& features) { features.radar.enabled = true; });
  f.radar_alerts = {radar_alert("radar:due:a", kNoon), radar_alert("radar:due:b", kNoon + kMinute)};
  f.notifier->refuse = true;
  f.step(testing::kFixtureNow);
  f.step(kNoon);
  EXPECT_TRUE(f.has_issue("notifications"));
  const auto events = f.app.emitted();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& e) {
    return e.first == "tolvik://error" && e.second.find("\"notifications\"") != std::string::npos;
  }));
  f.notifier->refuse = false;
  f.step(kNoon + kMinute);
  EXPECT_EQ(f.notifier->shown.size(), 1u);  // the failed one is not retried
  EXPECT_FALSE(f.has_issue("notifications"));
}

// A single failed listing at the due moment postpones the notice. The next pass reads the folder
// and shows it.
TEST(RuntimeLoop, AFailedFolderReadKeepsDueNoticesForTheNextPass) {
  RuntimeFixture f([](Features& features) { features.radar.enabled = true; });
  f.radar_alerts = {radar_alert("radar:due:report", kNoon)};
  f.step(testing::kFixtureNow);
  f.files.fs.reset_counts();
  f.files.fs.fail(testing::FsOp::list, 1, "Input/output error");
  f.step(kNoon);
  EXPECT_TRUE(f.notifier->shown.empty());
  f.step(kNoon + 1000);
  EXPECT_EQ(f.notifier->shown.size(), 1u);
}

// A folder that cannot be read holds back what a damaged file holds back; other notices wait for
// the next read within their limit.
TEST(RuntimeLoop, AFolderReadFailingAsANoticeFallsDueDropsWhatDataProblemsHoldBack) {
  // Folder listings fail for 22 seconds from noon. The check-in falls due while the folder cannot
  // be read and is dropped, as a damaged file would drop it. The chime is shown once a read
  // succeeds.
  struct Case {
    std::string name;
    std::function<void(Features&)> features;
    bool shown;
  };
  const Case cases[] = {
      {"a check-in",
       [](Features& features) {
         features.check_ins.enabled = true;
         features.check_ins.morning_time = "12:00";
       },
       false},
      {"a chime", [](Features& features) { features.hourly_chime.enabled = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeFixture f(c.features);
    f.step(testing::kFixtureNow);
    f.files.fs.reset_counts();
    // The listing faults stay in place until clear_faults, below.
    f.files.fs.fail(testing::FsOp::list, 1, "Permission denied", {}, 1'000'000);
    for (std::int64_t at = kNoon; at < kNoon + 22'000; at += 1000) f.step(at);
    f.files.fs.clear_faults();
    f.step(kNoon + 22'000);
    EXPECT_EQ(f.notifier->shown.size(), c.shown ? 1u : 0u);
  }
}

// The limit holds up to the moment the notice leaves for the service.
TEST(RuntimeLoop, ANoticeIsJudgedLateWhenItIsHandedToTheService) {
  // The lateness is measured when the deferred notifier finally hands the notice over, not when
  // the loop asked for it. 120'000 ms is still shown, and 120'001 ms is dropped.
  struct Case {
    std::int64_t handed_late_ms;
    bool shown;
  };
  for (const Case& c : {Case{120'000, true}, Case{120'001, false}}) {
    SCOPED_TRACE(c.handed_late_ms);
    RuntimeFixture f([](Features& features) { features.hourly_chime.enabled = true; });
    f.notifier->defer = true;  // busy with earlier notices
    f.step(testing::kFixtureNow);
    f.step(kNoon);
    f.files.now = kNoon + c.handed_late_ms;
    f.notifier->hand_over_deferred();
    EXPECT_EQ(f.notifier->shown.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(f.notifier->dropped.size(), c.shown ? 0u : 1u);
  }
}

// The timer notice waits through failed reads, but three minutes exceeds its two-minute limit. It
// is therefore dropped rather than shown, and nothing is left pending.
TEST(RuntimeLoop, AKeptNoticeIsDroppedOnceItsLimitHasPassed) {
  RuntimeFixture f([](Features& features) { features.focus = true; });
  ASSERT_TRUE(apply_operation_now(*f.store, StartTimer{"focus", 25, std::nullopt, std::nullopt}));
  f.step(testing::kFixtureNow);
  const std::int64_t end = testing::kFixtureNow + 25 * kMinute;
  // The folder goes offline as the session ends and comes back three minutes later.
  f.files.fs.reset_counts();
  f.files.fs.fail(testing::FsOp::list, 1, "Input/output error", {}, 1'000'000);
  for (std::int64_t at = end; at <= end + 3 * kMinute; at += 30'000) f.step(at);
  f.files.fs.clear_faults();
  f.step(end + 3 * kMinute + 1000);
  EXPECT_TRUE(f.notifier->shown.empty());
  EXPECT_TRUE(f.loop->pending().empty());
}

// With a notifier that never answers, both passes still finish, and nothing counts as failed yet.
// A "notifications" issue appears only when the held callbacks report a timeout through the loop's
// channel.
TEST(RuntimeLoop, AServiceThatNeverAnswersHoldsUpNoPass) {
  RuntimeFixture f([](Features& features) { features.radar.enabled = true; });
  f.radar_alerts = {radar_alert("radar:due:a", kNoon), radar_alert("radar:due:b", kNoon + 1000)};
  f.notifier->hang = true;
  f.step(testing::kFixtureNow);
  f.step(kNoon);
  f.step(kNoon + 1000);
  EXPECT_EQ(f.notifier->held.size(), 2u);  // both asked for, neither waited for
  EXPECT_FALSE(f.has_issue("notifications"));
  // The calls time out later; the loop hears it on its channel.
  for (auto& done : f.notifier->held) done(fail("Timeout was reached"));
  f.loop->wait(0ms);
  EXPECT_TRUE(f.has_issue("notifications"));
}

// A refused tray update is listed as a "tray" issue. Because the menu was never set, the next
// minute builds it again, and that success clears the issue.
TEST(RuntimeLoop, ATrayFailureIsListedUntilTheNextSuccessfulUpdate) {
  RuntimeFixture f;
  f.tray->refuse = true;
  f.step(testing::kFixtureNow);
  EXPECT_TRUE(f.has_issue("tray"));
  f.tray->refuse = false;
  f.step(testing::kFixtureNow + kMinute);  // the menu was never set: built again
  EXPECT_EQ(f.tray->menus.size(), 1u);
  EXPECT_FALSE(f.has_issue("tray"));
}

// The only listing fails, so the first pass has no snapshot and neither the menu nor the title is
// set.
TEST(RuntimeLoop, NothingReachesTheTrayBeforeTheFirstSnapshot) {
  RuntimeFixture f;
  f.files.fs.reset_counts();
  f.files.fs.fail(testing::FsOp::list, 1, "Input/output error", {}, 1000);
  f.step(testing::kFixtureNow);
  EXPECT_TRUE(f.tray->menus.empty());
  EXPECT_TRUE(f.tray->titles.empty());
}

struct NameCase {
  const char* name;
  std::vector<std::string> files;
  bool changed;
};

class FolderNames : public ::testing::TestWithParam<NameCase> {};

// A change event sends a changed message only if at least one of its names is a file the store
// reads: a ".json" name, even the bare suffix, or a ".icloud" cloud placeholder of one. The
// store's own ".tolvik-write-" temporary files and other suffixes are ignored.
TEST_P(FolderNames, OnlyFilesTheStoreReadsCount) {
  auto [sender, receiver] = make_channel<RuntimeMessage>();
  on_data_folder_event(sender, {FolderEvent::Kind::change, GetParam().files, false, {}});
  EXPECT_EQ(receiver.receive_for(0ms).has_value(), GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeLoop, FolderNames,
    ::testing::Values(NameCase{"settings", {"tolvik-settings.json"}, true},
                      NameCase{"cloud_placeholder", {".focus.json.icloud"}, true},
                      NameCase{"plain_text", {"notes.txt"}, false},
                      NameCase{"own_temporary_write", {".tolvik-write-1234.json"}, false},
                      NameCase{"bare_suffix", {".json"}, true},
                      NameCase{"short_cloud_name", {"x.icl"}, false},
                      NameCase{"second_name_counts", {"notes.txt", "sleep.json"}, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tolvik
