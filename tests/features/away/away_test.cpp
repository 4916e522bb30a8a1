/*
 * Drives the away detection one tick at a time against a fake input clock, notifier and app, and
 * checks the status events, notices and command answers it produces. AwayFixture holds the state,
 * snapshot and fakes that tick_away_detection reads and changes. Each test moves the wall clock by
 * hand, so the 30-second sampling, the session start and the 32-bit wrap of the tick counters can
 * be placed exactly. The command tests register the same AwayState with the app before invoking
 * the page's commands, and every status is compared in its serialized JSON form.
 */
#include "features/away/away.hpp"

#include <gtest/gtest.h>

#include "runtime/runtime_loop.hpp"
#include "support/command_call.hpp"
#include "support/fake_app.hpp"
#include "support/fake_desktop.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;
using testing::FakeNotifier;
using Shown = FakeNotifier::Shown;

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
// A focus session of an hour.
constexpr std::int64_t kStart = 1'793'613'600'000;
// Expected whenever no focus timer is watched, including right after a timer stops; tests compare
// it as a whole string, so key order matters.
constexpr const char* kEmpty = R"({"session":null,"away":false,"awayMinutes":0})";

// Builds the expected payload with the same serializer the code under test uses, so whole strings
// can be compared; minutes are cast because AwayStatus holds them unsigned.
std::string status_json(std::int64_t session, bool away, int minutes) {
  return serialize_away_status_json(AwayStatus{session, away, static_cast<std::uint32_t>(minutes)});
}

// The desktop's input clock: the last input at a wall-clock instant, read through 32-bit tick
// counters that stand `offset` ms apart from the wall clock, so a test can place their wrap.
struct FakeIdle : IdleSource {
  // Counts the call and records the limit even when refusing, so a test can see that a refused
  // sample still used its turn.
  std::optional<InputTicks> sample(std::chrono::milliseconds limit) override {
    ++samples;
    away_after = limit;
    if (refuse) return std::nullopt;
    // The cast keeps each value modulo 2^32. With now + offset at 2^32 + 1000, the counter reads
    // 1000, and an input 300000 ms earlier reads 2^32 - 299000; only modular subtraction gives the
    // 300000 ms back.
    return InputTicks{static_cast<std::uint32_t>(now + offset),
                      static_cast<std::uint32_t>(last_input + offset)};
  }
  std::int64_t now = 0;
  std::int64_t last_input = 0;
  std::int64_t offset = 0;
  // When set, sample answers with no ticks, as a desktop that cannot report input would.
  bool refuse = false;
  int samples = 0;
  std::chrono::milliseconds away_after{0};
};

struct AwayFixture {
  testing::FakeApp app;
  AwayState state;
  FakeIdle idle;
  FakeNotifier notifier;
  Snapshot snapshot;

  AwayFixture() {
    snapshot.focus.state = TimerState{"focus", 60, kStart, kStart + 60 * kMinute, std::nullopt};
    idle.last_input = kStart - 60 * kMinute;  // untouched since long before the session
  }

  // The fake clock gets the same instant that is passed to the detection, so idle time is measured
  // at the tick's own time.
  void tick(std::int64_t now) {
    idle.now = now;
    tick_away_detection(app, state, &idle, &notifier, snapshot, now);
  }
  // One tick a second, as the runtime thread's passes, from `from` up to `to`.
  void tick_each_second(std::int64_t from, std::int64_t to) {
    for (std::int64_t now = from; now <= to; now += kSecond) tick(now);
  }
  // Keeps only the away channel's payloads, in the order they were sent.
  std::vector<std::string> away_events() {
    std::vector<std::string> payloads;
    for (const auto& [event, payload] : app.emitted()) {
      if (event == "tolvik://away") payloads.push_back(payload);
    }
    return payloads;
  }
};

TEST(AwayDetection, AnAbsenceIsFoundAtTheFirstSampleAtTheLimitAndKeepsItsMinutes) {
  AwayFixture f;
  f.tick_each_second(kStart, kStart + 7 * kMinute);
  // Sampled at once and then every 30 seconds; idle time from before the start never counts.
  EXPECT_EQ(f.idle.samples, 15);
  // One notice only, at the first sample where 5 minutes have passed since the session began.
  EXPECT_EQ(f.notifier.shown,
            (std::vector<Shown>{{"Still focusing?", "You've been away 5 min", ""}}));
  // One event at the start, then one each time the minute count rises, at 5, 6 and 7; ticks in
  // between send nothing because the status is unchanged.
  EXPECT_EQ(f.away_events(),
            (std::vector<std::string>{status_json(kStart, false, 0), status_json(kStart, true, 5),
                                      status_json(kStart, true, 6), status_json(kStart, true, 7)}));

  // Back at the keyboard, then away again for longer: the first absence's minutes stay and no
  // second notice comes.
  f.idle.last_input = kStart + 7 * kMinute + 10 * kSecond;
  // Input at 7:10, followed by more than 20 idle minutes, brings neither a new event nor a second
  // notice; the status keeps the first absence's 7 minutes.
  f.tick_each_second(kStart + 7 * kMinute + 1 * kSecond, kStart + 30 * kMinute);
  EXPECT_EQ(f.notifier.shown.size(), 1u);
  EXPECT_EQ(f.away_events().size(), 4u);
  EXPECT_EQ(serialize_away_status_json(read_away_status(f.state)), status_json(kStart, true, 7));

  // Stopping the timer ends the session: the next tick sends the empty status, and the stored
  // status becomes empty too.
  f.snapshot.focus.state.reset();  // the timer was stopped
  f.tick(kStart + 30 * kMinute + kSecond);
  EXPECT_EQ(f.away_events().back(), kEmpty);
  EXPECT_EQ(serialize_away_status_json(read_away_status(f.state)), kEmpty);
}

// A desktop that only tells when input stopped for a given time watches for the user's limit.
TEST(AwayDetection, TheSourceIsAskedWithTheUsersLimit) {
  AwayFixture f;
  f.snapshot.preferences.features.away_detection.idle_minutes = 12;
  f.tick(kStart);
  // away_after is in milliseconds, so the comparison holds only if the 12 minutes arrive as 720000
  // ms.
  EXPECT_EQ(f.idle.away_after, std::chrono::minutes(12));
}

TEST(AwayDetection, NothingIsWatchedWithoutARunningFocusTimerAndTheFeatureOn) {
  struct Case {
    const char* name;
    std::function<void(Snapshot&)> change;
    // Most cases tick 10 minutes into the session; the end case ticks exactly at the timer's end,
    // which already counts as not running.
    std::int64_t now = kStart + 10 * kMinute;
  };
  const Case cases[] = {
      {"no timer", [](Snapshot& s) { s.focus.state.reset(); }},
      {"a break timer", [](Snapshot& s) { s.focus.state->type = "break"; }},
      {"the focus timer's end reached", [](Snapshot&) {}, kStart + 60 * kMinute},
      {"away detection off",
       [](Snapshot& s) { s.preferences.features.away_detection.enabled = false; }},
      {"the focus module off", [](Snapshot& s) { s.preferences.features.focus = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwayFixture f;
    c.change(f.snapshot);
    f.tick(c.now);
    // A second tick a minute later checks that the empty status is not sent again.
    f.tick(c.now + kMinute);
    EXPECT_EQ(f.idle.samples, 0);
    EXPECT_TRUE(f.notifier.shown.empty());
    // The first tick after start-up tells the page the empty status, once.
    EXPECT_EQ(f.away_events(), std::vector<std::string>{kEmpty});
  }
}

TEST(AwayDetection, TheIdleTimeIsRightAcrossTheWrapOfTheTickCount) {
  // 2^32 ms, the period after which a 32-bit millisecond counter repeats.
  constexpr std::int64_t kWrap = std::int64_t{1} << 32;
  struct Case {
    const char* name;
    std::int64_t idle_ms;
    std::int64_t offset;  // places the counters' wrap relative to the sample
    bool away;
  };
  // Ten minutes in, so an idle time of about 5 minutes starts after the session start and is not
  // shortened by it.
  const std::int64_t now = kStart + 10 * kMinute;
  // Each offset is taken from now modulo 2^32. Adding kWrap - now % kWrap makes now's counter read
  // 0, and adding 1000 more makes it read 1000, so the input's counter lies before the wrap. The
  // third case sets the input's counter to 2^32 - 1, with now 300001 ms later.
  const Case cases[] = {
      {"no wrap, at the limit", 300'000, 0, true},
      {"wrap between the input and now", 300'000, kWrap - (now % kWrap) + 1'000, true},
      {"input at the counter's last value", 300'001, kWrap - ((now - 300'001) % kWrap) - 1, true},
      {"now at zero after the wrap", 300'000, kWrap - (now % kWrap), true},
      {"wrap, just below the limit", 299'999, kWrap - (now % kWrap) + 1'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwayFixture f;
    f.idle.offset = c.offset;
    f.idle.last_input = now - c.idle_ms;
    f.tick(now);
    // Exactly at the 5-minute limit the absence is found with 5 minutes; one millisecond below it,
    // nothing changes.
    EXPECT_EQ(read_away_status(f.state), (AwayStatus{kStart, c.away, c.away ? 5u : 0u}));
    EXPECT_EQ(f.notifier.shown.size(), c.away ? 1u : 0u);
  }
}

TEST(AwayDetection, AFailedSampleChangesNothingAndWaitsForTheNextTurn) {
  AwayFixture f;
  // The first sample comes at once, with 4 idle minutes: not yet away.
  f.tick(kStart + 4 * kMinute);
  f.idle.refuse = true;
  // The refused sample counts as this turn's try, so the next sample waits 30 seconds from here.
  f.tick(kStart + 5 * kMinute);
  f.idle.refuse = false;
  f.tick(kStart + 5 * kMinute + 20 * kSecond);  // within 30 seconds of the failed try
  EXPECT_EQ(read_away_status(f.state), (AwayStatus{kStart, false, 0}));
  // Two samples: the first one and the refused one; the tick at 5:20 did not sample.
  EXPECT_EQ(f.idle.samples, 2);
  f.tick(kStart + 5 * kMinute + 30 * kSecond);
  // At 5:30 the idle time is 5.5 minutes, reported as 5 whole minutes.
  EXPECT_EQ(read_away_status(f.state), (AwayStatus{kStart, true, 5}));
}

TEST(AwayDetection, ANewFocusTimerStartsAFreshSessionSampledAtOnce) {
  AwayFixture f;
  // The first tick samples at once and finds 6 idle minutes, so the first session is away.
  f.tick(kStart + 6 * kMinute);
  ASSERT_TRUE(read_away_status(f.state).away);
  const std::int64_t next = kStart + 6 * kMinute + 5 * kSecond;
  // The start differs from the first timer's start, and the session is keyed by its start.
  f.snapshot.focus.state = TimerState{"focus", 25, next, next + 25 * kMinute, std::nullopt};
  f.tick(next + kSecond);
  // The new session is sampled on its first tick, only 6 seconds after the last sample, and its
  // idle time counts from its own start, so it is not away.
  EXPECT_EQ(f.idle.samples, 2);
  EXPECT_EQ(f.away_events().back(), status_json(next, false, 0));
}

TEST(AwayDetection, DismissingHidesTheBannerOfThatSessionOnly) {
  AwayFixture f;
  f.tick(kStart + 6 * kMinute);
  const std::size_t sent = f.away_events().size();

  // A dismiss naming another session returns the current status unchanged and sends nothing.
  EXPECT_EQ(dismiss_away(f.app, f.state, kStart + 1), (AwayStatus{kStart, true, 6}));
  EXPECT_EQ(f.away_events().size(), sent);

  // The matching session hides the banner but keeps the 6 minutes, and the change is sent once.
  EXPECT_EQ(dismiss_away(f.app, f.state, kStart), (AwayStatus{kStart, false, 6}));
  EXPECT_EQ(f.away_events().size(), sent + 1);
  EXPECT_EQ(f.away_events().back(), status_json(kStart, false, 6));
  // A later tick in the same minute neither brings the banner back nor sends again.
  f.tick(kStart + 6 * kMinute + kSecond);
  EXPECT_EQ(f.away_events().size(), sent + 1);
}

TEST(AwayDetection, DismissedBeforeTheAbsenceTheNoticeStillComesButNoBanner) {
  AwayFixture f;
  f.tick(kStart + kMinute);
  // Dismissing before the absence still marks the session: when the absence comes at 6 minutes,
  // the notice is shown but the status keeps away false.
  dismiss_away(f.app, f.state, kStart);
  f.tick(kStart + 6 * kMinute);
  EXPECT_EQ(f.notifier.shown.size(), 1u);
  EXPECT_EQ(read_away_status(f.state), (AwayStatus{kStart, false, 6}));
}

// The page's two away commands, answered before the dispatcher returns: no job runs.
testing::CommandAnswer invoke(App& app, std::string name, std::string args) {
  testing::StartedCommand started = testing::start_command(app, std::move(name), std::move(args));
  // The dispatcher must claim the command and fill the answer before it returns; a zero wait shows
  // the answer was ready on return.
  EXPECT_TRUE(started.handled);
  EXPECT_EQ(started.answer.wait_for(0s), std::future_status::ready);
  return started.answer.get();
}

TEST(AwayCommands, WithoutTheAwayStateBothAnswerTheMissingState) {
  testing::FakeApp app;
  for (const char* name : {"away_status", "away_dismiss"}) {
    SCOPED_TRACE(name);
    // Both commands fail the same way before their arguments matter, so one argument string serves
    // both.
    const testing::CommandAnswer answer = invoke(app, name, R"({"session":1})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, "state not managed for field `state` on command `" +
                                  std::string(name) +
                                  "`. You must call `.manage()` before using this command");
  }
}

TEST(AwayCommands, StatusAndDismissAnswerTheStatusAndDismissSendsItsChange) {
  AwayFixture f;
  // The empty deleter lets the app reach the fixture's own AwayState without owning it, so ticks
  // and commands share one state.
  f.app.state().manage(std::shared_ptr<AwayState>(&f.state, [](AwayState*) {}));
  f.tick(kStart + 6 * kMinute);
  const std::size_t sent = f.away_events().size();

  // The status command only reads: the event count stays the same.
  const testing::CommandAnswer status = invoke(f.app, "away_status", "{}");
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.payload, R"({"session":1793613600000,"away":true,"awayMinutes":6})");
  EXPECT_EQ(f.away_events().size(), sent);

  const testing::CommandAnswer other =
      invoke(f.app, "away_dismiss", R"({"session":1793613600001})");
  EXPECT_EQ(other.payload, status.payload);
  EXPECT_EQ(f.away_events().size(), sent);

  const testing::CommandAnswer dismissed =
      invoke(f.app, "away_dismiss", R"({"session":1793613600000})");
  EXPECT_TRUE(dismissed.ok);
  EXPECT_EQ(dismissed.payload, R"({"session":1793613600000,"away":false,"awayMinutes":6})");
  // The first tick found the absence at once, so only two away events exist: the away status and
  // the dismissal.
  EXPECT_EQ(f.away_events(),
            (std::vector<std::string>{status_json(kStart, true, 6), dismissed.payload}));
}

// Where the desktop gives no idle time the status says so, so that Settings can tell the user
// that nobody will be found away; with an idle source the status keeps its three keys.
TEST(AwayCommands, TheStatusSaysWhenTheDesktopGivesNoIdleTime) {
  struct Case {
    const char* name;
    bool idle_source;
    const char* status;
  };
  const Case cases[] = {
      {"an idle source", true, R"({"session":1793613600000,"away":false,"awayMinutes":0})"},
      {"none", false, R"({"session":1793613600000,"away":false,"awayMinutes":0,"idleTime":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwayFixture f;
    auto state = std::make_shared<AwayState>();
    f.app.state().manage(state);
    const auto idle =
        c.idle_source ? std::shared_ptr<IdleSource>(&f.idle, [](IdleSource*) {}) : nullptr;
    // away_tick builds the per-pass callback from the app, the state and an optional idle source;
    // calling it once, one minute in, sends the first status.
    away_tick(f.app, state, idle, nullptr)(f.snapshot, kStart + kMinute);
    EXPECT_EQ(f.away_events(), std::vector<std::string>{c.status});
    EXPECT_EQ(invoke(f.app, "away_status", "{}").payload, c.status);
    // Dismissing the current session changes nothing while nobody is away, so it answers the same
    // text, idleTime included when there is no source.
    EXPECT_EQ(invoke(f.app, "away_dismiss", R"({"session":1793613600000})").payload, c.status);
  }
}

TEST(AwayCommands, ASessionThatIsNotASigned64BitIntegerIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    const char* args;
    const char* why;
  };
  const Case cases[] = {
      {"absent", "{}", "command away_dismiss missing required key session"},
      {"null", R"({"session":null})", "invalid type: null, expected i64"},
      {"a fraction", R"({"session":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {"text", R"({"session":"1793613600000"})",
       "invalid type: string \"1793613600000\", expected i64"},
      {"above the range", R"({"session":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
  };
  AwayFixture f;
  f.app.state().manage(std::shared_ptr<AwayState>(&f.state, [](AwayState*) {}));
  // The state is away before the bad arguments, so the last check shows that none of them cleared
  // it.
  f.tick(kStart + 6 * kMinute);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::CommandAnswer answer = invoke(f.app, "away_dismiss", c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload,
              std::string("invalid args `session` for command `away_dismiss`: ") + c.why);
  }
  EXPECT_TRUE(read_away_status(f.state).away);
}

}  // namespace
}  // namespace tolvik
