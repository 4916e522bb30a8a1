/*
 * Tests the focus-shortcut runner, which compares two FocusData values and reports start and end
 * events carrying the configured shortcut names. It also tests what connects the runner to the
 * app: the store's focus hook, FocusHookResult, and the system runner. FocusHookResult turns a
 * run's outcome into a "runtime:shortcuts" issue plus page events. events_of collects what
 * run_focus_shortcuts emits for one before/after pair, and shortcuts_issue reads the issue back
 * from a freshly loaded snapshot.
 */
#include "features/shortcuts/focus_shortcuts.hpp"

#include <gtest/gtest.h>

#include "records/operation.hpp"
#include "store/mutation.hpp"
#include "store/save_preferences.hpp"
#include "store/scan.hpp"
#include "support/fake_app.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kStart = 1'793'613'600'000;

// Builds a running 25-minute timer whose end is its start plus 25 minutes; the last field stays
// empty.
TimerState timer(const char* type, std::int64_t start) {
  return {type, 25, start, start + 25 * kMinute, std::nullopt};
}

// Builds a ledger entry crediting all 25 of 25 minutes. The cases key it by kStart as decimal
// text, the start of the focusing timer it credits.
FocusSession credited(const char* type) {
  return {type, 25, 25, kStart + 25 * kMinute, "2026-11-02", std::nullopt};
}

// The message of the "shortcuts" runtime issue, if one is listed.
std::optional<std::string> shortcuts_issue(DataStore& store) {
  const Result<Snapshot> snapshot = load_snapshot(store);
  // A failed load comes back as its message, so the test sees the failure rather than a plain "no
  // issue".
  if (!snapshot) return snapshot.error();
  for (const DataIssue& found : snapshot->issues) {
    if (found.file == "runtime:shortcuts") return found.message;
  }
  return std::nullopt;
}

// "start:Name" and "end:Name", in the order the runner got them.
std::vector<std::string> events_of(const Preferences& preferences, const FocusData& before,
                                   const FocusData& after) {
  std::vector<std::string> got;
  run_focus_shortcuts(
      preferences, before, after, [&](FocusShortcutEvent event, const std::string& name) {
        // Each event is encoded as text, so a whole sequence compares in one EXPECT_EQ.
        got.push_back((event == FocusShortcutEvent::start ? "start:" : "end:") + name);
      });
  return got;
}

TEST(FocusShortcuts, EventsOfAChangeWithTheirTrimmedNames) {
  const std::string key = std::to_string(kStart);
  FocusData idle;
  // emplace leaves an empty sessions map. In legacy_focusing below, the map stays absent instead.
  idle.sessions.emplace();
  FocusData focusing = idle;
  focusing.state = timer("focus", kStart);
  FocusData credited_idle = idle;
  (*credited_idle.sessions)[key] = credited("focus");
  FocusData on_break = credited_idle;
  on_break.state = timer("break", kStart + 25 * kMinute);
  FocusData next_focus = credited_idle;
  next_focus.state = timer("focus", kStart + 30 * kMinute);
  FocusData legacy_focusing;  // a file from before the ledger: no sessions map
  legacy_focusing.state = timer("focus", kStart);

  struct Case {
    const char* name;
    FocusData before;
    FocusData after;
    std::vector<std::string> events;
    std::function<void(Features&)> features = nullptr;
  };
  // A focus timer appearing gives start, and a newly credited session gives end. A break starting
  // or ending gives nothing, and a focus timer replaced by another gives end then start. A blank
  // or empty name drops its event. Only features.focus gates the runner; focus_shortcuts.enabled
  // is not read.
  const Case cases[] = {
      {"a focus timer starts", idle, focusing, {"start:Deep work"}},
      {"its session is credited", focusing, credited_idle, {"end:Wrap up"}},
      {"the session of a file without a ledger", legacy_focusing, credited_idle, {"end:Wrap up"}},
      {"stopped without credit", focusing, idle, {}},
      {"credited and a break started by auto-cycle", focusing, on_break, {"end:Wrap up"}},
      {"the break ends", on_break, credited_idle, {}},
      {"one focus timer replaced by another",
       focusing,
       next_focus,
       {"end:Wrap up", "start:Deep work"}},
      {"the same timer, other data", focusing, focusing, {}},
      {"no start name",
       idle,
       focusing,
       {},
       [](Features& f) { f.focus_shortcuts.on_start = " \t "; }},
      {"no end name",
       focusing,
       credited_idle,
       {},
       [](Features& f) { f.focus_shortcuts.on_end = ""; }},
      {"the focus module off", focusing, next_focus, {}, [](Features& f) { f.focus = false; }},
      {"the feature's own switch is not read",
       idle,
       focusing,
       {"start:Deep work"},
       [](Features& f) { f.focus_shortcuts.enabled = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Preferences preferences;
    // The padding here checks that names are trimmed before they are handed on.
    preferences.features.focus_shortcuts.on_start = "  Deep work ";
    preferences.features.focus_shortcuts.on_end = "Wrap up";
    if (c.features) c.features(preferences.features);
    EXPECT_EQ(events_of(preferences, c.before, c.after), c.events);
  }
}

// The store calls the hook after its committed changes: a started timer, then its credit.
TEST(FocusShortcuts, TheStoreHandsTheHookItsFocusChanges) {
  testing::StoreFixture files;
  auto store = *files.open();
  Preferences preferences = *get_preferences(*store);
  preferences.features.focus_shortcuts.on_start = "Deep work";
  preferences.features.focus_shortcuts.on_end = "Wrap up";
  ASSERT_TRUE(save_preferences(*store, preferences));

  std::vector<std::string> got;
  // make_focus_hook adapts a runner callback into the hook the store calls with the preferences
  // and the old and new focus data, the same shape called directly below.
  set_focus_hook(*store, make_focus_hook([&](FocusShortcutEvent event, const std::string& name) {
    got.push_back((event == FocusShortcutEvent::start ? "start:" : "end:") + name);
  }));
  ASSERT_TRUE(apply_operation_now(*store, Operation{StartTimer{"focus", 25, {}, {}}}));
  // The clock advances the full 25 minutes before the stop, so the stop credits the session, and
  // that credit is what produces the end event.
  files.now += 25 * kMinute;
  ASSERT_TRUE(apply_operation_now(*store, Operation{StopTimer{}}));
  EXPECT_EQ(got, (std::vector<std::string>{"start:Deep work", "end:Wrap up"}));
}

TEST(FocusShortcuts, ARunsOutcomeIsReportedUnderShortcutsWhileTheStoreLives) {
  testing::StoreFixture files;
  std::shared_ptr<DataStore> store = *files.open();
  testing::FakeApp app;
  const auto issue = [&] { return shortcuts_issue(*store); };
  // The result holds the app and a weak reference to the store, as the orphan built from an empty
  // weak_ptr shows.
  FocusHookResult result(app, store);

  result(fail("The shortcut “Deep work” was not found"));
  EXPECT_EQ(issue(), "The shortcut “Deep work” was not found");
  ASSERT_EQ(app.emitted().size(), 2u);
  EXPECT_EQ(app.emitted()[0].first, "tolvik://error");

  result(Status{});
  EXPECT_EQ(issue(), std::nullopt);
  EXPECT_EQ(app.emitted().back(),
            (std::pair<std::string, std::string>{"tolvik://changed", "null"}));

  const std::size_t sent = app.emitted().size();
  // Once the store is gone, a result is dropped, and no further event is emitted.
  FocusHookResult orphan(app, std::weak_ptr<DataStore>{});
  orphan(fail("late"));
  EXPECT_EQ(app.emitted().size(), sent);
}

// This system runs no named shortcuts: a start with a name set changes nothing anyone sees.
TEST(FocusShortcuts, TheSystemRunnerLeavesNoTrace) {
  testing::StoreFixture files;
  std::shared_ptr<DataStore> store = *files.open();
  testing::FakeApp app;
  Preferences preferences = *get_preferences(*store);
  preferences.features.focus_shortcuts.on_start = "Deep work";
  FocusData before;
  FocusData after;
  after.state = timer("focus", kStart);
  // The system runner is driven through a hook for a focus start with a start name set. The test
  // expects no page event and no issue.
  make_focus_hook(system_shortcut_runner(std::make_shared<FocusHookResult>(app, store)))(
      preferences, before, after);
  EXPECT_TRUE(app.emitted().empty());
  EXPECT_EQ(shortcuts_issue(*store), std::nullopt);
}

}  // namespace
}  // namespace tolvik
