/*
 * Tests start_auto_cycle_break, which may start a break timer right after a focus block ends. Each
 * case writes a ledger of finished sessions into a fresh store and loads a snapshot with the
 * features turned on. It may then adjust that snapshot before asking for a break at the fixed
 * instant. The result (break minutes, or none) is then checked against the timer that the store
 * reloads.
 */
#include "focus/auto_cycle.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "focus/ledger.hpp"
#include "store/documents.hpp"
#include "store/mutation.hpp"
#include "store/paths.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::kFixtureNow;
using testing::StoreFixture;
using testing::write_text;

// One minute in milliseconds, the unit of session timestamps.
constexpr std::int64_t kMinute = 60'000;

// A session that ended `end_ago` milliseconds ago after `ran` of its `planned` minutes.
std::pair<std::string, FocusSession> session(std::string type, std::int64_t end_ago,
                                             std::uint32_t planned, std::uint32_t ran) {
  // The session ends end_ago before the fixture's now and starts ran minutes earlier. For example,
  // end_ago 120'000 with ran 25 gives a start 27 minutes before now.
  const std::int64_t end = kFixtureNow - end_ago;
  const std::int64_t start = end - std::int64_t{ran} * kMinute;
  const std::uint32_t credited = type == "focus" ? ran : 0;
  // The session key is the start instant in decimal milliseconds. Only a focus session credits its
  // run minutes; a break credits 0.
  return {std::to_string(start),
          FocusSession{std::move(type), planned, credited, end, "2026-11-02", std::nullopt}};
}

// Each case gets a fresh folder. The sessions are normalised by validate_focus_ledger with
// 25-minute blocks before they are written, so a bad case fails at set-up rather than in the code
// under test.
struct CycleFolder {
  explicit CycleFolder(const FocusSessions& sessions) {
    auto opened = fixture.open();
    if (!opened) throw std::runtime_error(opened.error());
    store = *opened;
    FocusData focus;
    focus.sessions = sessions;
    if (!validate_focus_ledger(focus, 25)) throw std::runtime_error("ledger");
    write_text(fixture.private_folder / std::string(kFocusFile), document_text(focus));
  }
  // The focus feature and auto-cycle are enabled only in the returned copy. Cases edit that copy,
  // not the stored preferences.
  Snapshot snapshot() {
    Snapshot loaded = *load_snapshot(*store);
    loaded.preferences.features.focus = true;
    loaded.preferences.features.auto_cycle = {true, 4};
    return loaded;
  }
  // Reloads from the store, so it shows what start_auto_cycle_break actually wrote, not the
  // snapshot.
  std::optional<TimerState> timer() { return load_snapshot(*store)->focus.state; }

  StoreFixture fixture;
  std::shared_ptr<DataStore> store;
};

TEST(AutoCycle, StartsTheBreakThatFollowsAFullBlock) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, FocusSession>> sessions;
    std::function<void(Snapshot&)> adjust;
    std::optional<std::uint32_t> minutes;  // the break started, if any
  };
  // Four full 25-minute blocks that ended 90 minutes + 1 s, 60 minutes + 1 s, 30 minutes + 1 s and
  // 1 s ago. With long_break_every 4, the fourth block makes the long break due.
  const auto four_blocks = [] {
    std::vector<std::pair<std::string, FocusSession>> blocks;
    for (int i = 3; i >= 0; --i)
      blocks.push_back(session("focus", i * 30 * kMinute + 1000, 25, 25));
    return blocks;
  };
  // The cases show the rules. A break follows only when the latest session is a full focus block
  // that ended between 0 and 120'000 ms before now, inclusive at both ends. Clearing the long
  // lengths, or asking for a long break every 0 blocks, falls back to the short length. With no
  // break lengths, or either feature off, nothing starts.
  const Case cases[] = {
      {"ended exactly two minutes ago", {session("focus", 120'000, 25, 25)}, nullptr, 5},
      {"ended a millisecond later than that",
       {session("focus", 120'001, 25, 25)},
       nullptr,
       std::nullopt},
      {"ends in the future", {session("focus", -1, 25, 25)}, nullptr, std::nullopt},
      {"stopped early", {session("focus", 1000, 25, 10)}, nullptr, std::nullopt},
      {"the latest session is a break",
       {session("focus", 10 * kMinute, 25, 25), session("break", 1000, 5, 5)},
       nullptr,
       std::nullopt},
      {"the fourth full block of the day starts the long break", four_blocks(), nullptr, 15},
      {"without long lengths the short one", four_blocks(),
       [](Snapshot& s) { s.settings.focus.long_break_options.clear(); }, 5},
      {"a long break every 0 blocks is never due", four_blocks(),
       [](Snapshot& s) { s.preferences.features.auto_cycle.long_break_every = 0; }, 5},
      {"no break lengths at all",
       {session("focus", 1000, 25, 25)},
       [](Snapshot& s) { s.settings.focus.break_options.clear(); },
       std::nullopt},
      {"the focus feature off",
       {session("focus", 1000, 25, 25)},
       [](Snapshot& s) { s.preferences.features.focus = false; },
       std::nullopt},
      {"the auto-cycle off",
       {session("focus", 1000, 25, 25)},
       [](Snapshot& s) { s.preferences.features.auto_cycle.enabled = false; },
       std::nullopt},
      {"keys that do not read as numbers are skipped",
       {session("focus", 1000, 25, 25)},
       [](Snapshot& s) {
         // These later breaks sit under keys that do not parse as a millisecond count: one is
         // non-numeric, one is too large, one is in exponent form. They are ignored, so the focus
         // block stays the latest session and the short break still starts.
         const FocusSession later{"break", 5, 0, kFixtureNow, "2026-11-02", std::nullopt};
         s.focus.sessions->emplace("x", later);
         s.focus.sessions->emplace("99999999999999999999", later);
         s.focus.sessions->emplace("1e3", later);
       },
       5},
  };
  // Each case builds its own store, so no timer or session leaks from one case into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CycleFolder f(FocusSessions(c.sessions.begin(), c.sessions.end()));
    Snapshot snapshot = f.snapshot();
    if (c.adjust) c.adjust(snapshot);
    const auto started = start_auto_cycle_break(*f.store, snapshot, kFixtureNow);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, c.minutes);
    const auto timer = f.timer();
    // A timer exists exactly when a break was reported. It is a break of the reported length,
    // starting at the requested instant.
    ASSERT_EQ(timer.has_value(), c.minutes.has_value());
    if (timer) {
      EXPECT_EQ(timer->type, "break");
      EXPECT_EQ(timer->minutes, *c.minutes);
      EXPECT_EQ(timer->start, kFixtureNow);
    }
  }
}

// Not starting because a timer already runs is a success with no minutes. A store that cannot be
// read is an error.
TEST(AutoCycle, AFailedStartCountsOnlyWhenNoTimerRuns) {
  {
    // The snapshot is stale: a timer was started meanwhile.
    CycleFolder f({session("focus", 1000, 25, 25)});
    const Snapshot stale = f.snapshot();
    // The timer is started through the store after the snapshot was taken, so the snapshot still
    // shows no timer.
    ASSERT_TRUE(apply_operation(*f.store, StartTimer{"focus", 25, {}, {}}, kFixtureNow - 500));
    const auto started = start_auto_cycle_break(*f.store, stale, kFixtureNow);
    ASSERT_TRUE(started) << started.error();
    EXPECT_FALSE(*started);
  }
  {
    CycleFolder f({session("focus", 1000, 25, 25)});
    const Snapshot snapshot = f.snapshot();
    // An unreadable sleep file, which is not the focus file, still makes the start fail with the
    // store's fix-data error.
    write_text(f.fixture.private_folder / "sleep-data.json", "{");
    const auto started = start_auto_cycle_break(*f.store, snapshot, kFixtureNow);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), kFixDataErrors);
  }
}

}  // namespace
}  // namespace tolvik
