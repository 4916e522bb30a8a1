/*
 * Checks how the radar refreshes its cache from Google, how it reports that cache as JSON and how
 * the background worker drives refreshes. A Fixture stands in for Google with a callback that
 * counts fetches, records the last request and returns whatever answer the test scripted in next.
 * The tests read the result of refresh_radar as whether the cache changed. They check when a
 * refresh fetches: past the maximum age, into a new day, after a changed selection, or when
 * forced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "features/radar/radar.hpp"
#include "features/radar/radar_worker.hpp"

namespace tolvik {
namespace {

constexpr int64_t kMinute = 60000;
// 2026-06-10 23:50 UTC.
constexpr int64_t kLateEvening = 1781049600000 + 23 * 60 * kMinute + 50 * kMinute;

RadarItem entry(std::string title, int64_t date) {
  return RadarItem{"google:c:" + title, title, date, std::nullopt, false, "Work",
                   RadarItemKind::event};
}

// A radar whose Google answers what the test scripts next, counting the fetches.
struct Fixture {
  // The callback captures this, and next, fetches and last_request are declared before radar, so
  // they exist before radar is built.
  Fixture()
      : zone(fixed_zone(std::chrono::seconds(0))),
        radar(
            *zone,
            [this](const GoogleFetchRequest& request) {
              ++fetches;
              last_request = request;
              return next;
            },
            [] { return true; }) {}

  void answer(std::vector<RadarItem> items,
              std::vector<RadarCalendar> calendars = {{"Work", "Google \u00B7 me"}}) {
    // A successful read with the given items and calendars.
    next = GoogleFetch{GoogleFetch::Kind::read, {}, std::move(items), std::move(calendars), {}};
  }
  void fail_with(std::string error) {
    next = GoogleFetch{GoogleFetch::Kind::failed, error, {}, {}, {}};
  }

  std::unique_ptr<LocalZone> zone;
  GoogleFetch next;
  std::atomic<int> fetches{0};
  GoogleFetchRequest last_request;
  Radar radar;
  RadarConfig config;
};

TEST(RadarRefresh, UnforcedRefreshesInsideTheMaximumAgeFetchOnce) {
  Fixture f;
  f.answer({entry("Essay", kLateEvening + 60 * kMinute)});
  // Eight minutes before, then four minutes later. That is inside the 300000 ms maximum age, so
  // the second call fetches nothing.
  EXPECT_TRUE(f.radar.refresh_radar(f.config, false, 300000, kLateEvening - 8 * kMinute));
  EXPECT_FALSE(f.radar.refresh_radar(f.config, false, 300000, kLateEvening - 4 * kMinute));
  EXPECT_EQ(f.fetches, 1);
  // A change of the keywords alone needs no fetch; a change of the selection does.
  f.config.keywords = {"essay"};
  EXPECT_FALSE(f.radar.refresh_radar(f.config, false, 300000, kLateEvening - 3 * kMinute));
  EXPECT_EQ(f.fetches, 1);
  f.config.calendars = {"Work"};
  // The fetch brings back the same items, so the cache reports no change.
  EXPECT_FALSE(f.radar.refresh_radar(f.config, false, 300000, kLateEvening - 2 * kMinute));
  EXPECT_EQ(f.fetches, 2);
  // Forced, it fetches again though fresh; equal answers report no change.
  EXPECT_FALSE(f.radar.refresh_radar(f.config, true, 300000, kLateEvening - 2 * kMinute));
  EXPECT_EQ(f.fetches, 3);
  // A refresh instant in the future never counts as fresh.
  EXPECT_FALSE(f.radar.refresh_radar(f.config, false, 300000, kLateEvening - 3 * kMinute));
  EXPECT_EQ(f.fetches, 4);
}

TEST(RadarRefresh, ANewDayForcesAFetchAndMovesTheWindow) {
  Fixture f;
  f.answer({});
  (void)f.radar.refresh_radar(f.config, false, 300000, kLateEvening);
  // With the default config the request starts at midnight UTC of the day, ends 60 days later and
  // looks 14 days back for overdue items.
  EXPECT_EQ(f.last_request.window_start, kLateEvening - 23 * 60 * kMinute - 50 * kMinute);
  EXPECT_EQ(f.last_request.window_end, f.last_request.window_start + 60LL * 24 * 60 * kMinute);
  EXPECT_EQ(f.last_request.overdue_start, f.last_request.window_start - 14LL * 24 * 60 * kMinute);
  (void)f.radar.refresh_radar(f.config, false, 300000, kLateEvening + 11 * kMinute);
  EXPECT_EQ(f.fetches, 2);
  // Eleven minutes on it is the next day, and the window starts at that midnight, ten minutes past
  // kLateEvening.
  EXPECT_EQ(f.last_request.window_start, kLateEvening + 10 * kMinute);
}

TEST(RadarRefresh, AFailureAfterASuccessKeepsTheItemsWhileTheSettingsStay) {
  Fixture f;
  const std::vector<RadarItem> items = {entry("Essay", kLateEvening + 60 * kMinute)};
  f.answer(items);
  (void)f.radar.refresh_radar(f.config, true, 300000, kLateEvening);

  f.fail_with("Could not reach Google: timeout");
  // The failure counts as a change. The items and calendars stay from the last success, and the
  // error gains a "Google: " prefix.
  EXPECT_TRUE(f.radar.refresh_radar(f.config, true, 300000, kLateEvening + 1));
  RadarCache cache = f.radar.cache_copy();
  EXPECT_EQ(cache.items, items);
  EXPECT_EQ(cache.error, "Google: Could not reach Google: timeout");
  EXPECT_EQ(cache.event_calendars.size(), 1u);
  // The same failure again changes nothing.
  EXPECT_FALSE(f.radar.refresh_radar(f.config, true, 300000, kLateEvening + 2));

  // With other settings the old entries are not kept.
  f.config.calendars = {"Home"};
  EXPECT_TRUE(f.radar.refresh_radar(f.config, true, 300000, kLateEvening + 3));
  EXPECT_TRUE(f.radar.cache_copy().items.empty());

  // No sign-in: everything Google gave is gone and there is no error.
  f.next = GoogleFetch{};
  EXPECT_TRUE(f.radar.refresh_radar(f.config, true, 300000, kLateEvening + 4));
  cache = f.radar.cache_copy();
  EXPECT_TRUE(cache.event_calendars.empty());
  EXPECT_FALSE(cache.error);
  // The instant of this refresh is recorded even though Google gave nothing.
  EXPECT_EQ(cache.refreshed_at, kLateEvening + 4);
}

TEST(RadarRefresh, TheItemsReplyListsFilteredItemsWithTheStatus) {
  Fixture f;
  f.answer({entry("Later", kLateEvening + 120 * kMinute), entry("Past", kLateEvening - kMinute),
            entry("Sooner", kLateEvening + 60 * kMinute)});
  // Before any refresh there is no refresh instant.
  RadarItemsReply reply = f.radar.build_radar_items_reply(f.config, kLateEvening);
  EXPECT_FALSE(reply.refreshed_at);
  (void)f.radar.refresh_radar(f.config, false, 60000, kLateEvening);
  reply = f.radar.build_radar_items_reply(f.config, kLateEvening);
  // "Past" began a minute before now and is filtered out; the other two come sorted by date.
  ASSERT_EQ(reply.items.size(), 2u);
  EXPECT_EQ(reply.items[0].title, "Sooner");
  // The expected refreshedAt, 1781135400000, is kLateEvening itself, the instant of the refresh
  // above.
  EXPECT_EQ(serialize_radar_items_json(reply).substr(
                serialize_radar_items_json(reply).find("\"status\"")),
            R"("status":{"supported":false,"events":"unsupported","reminders":"unsupported",)"
            R"("google":true,"googleSupported":true},"refreshedAt":1781135400000,"error":null})");
}

TEST(RadarRecords, ATaskIsWrittenWithoutAnEnd) {
  RadarItemsReply reply;
  reply.items = {RadarItem{"google-task:l:1", "Form", 5, std::nullopt, true, "Inbox",
                           RadarItemKind::reminder}};
  reply.error = "Google: x";
  // With no end, the task's record has no "end" key at all.
  EXPECT_EQ(serialize_radar_items_json(reply),
            R"({"items":[{"id":"google-task:l:1","title":"Form","date":5,"allDay":true,)"
            R"("source":"Inbox","kind":"reminder"}],"status":{"supported":false,"events":)"
            R"("unsupported","reminders":"unsupported","google":false,"googleSupported":true},)"
            R"("refreshedAt":null,"error":"Google: x"})");
  // Event calendars are listed with their account, and reminders come out as an empty list.
  EXPECT_EQ(serialize_radar_calendars_json(RadarCalendars{{{"Work", "Google \u00B7 me"}}, {}}),
            R"({"events":[{"title":"Work","account":"Google · me"}],"reminders":[]})");
}

TEST(RadarWorker, TenWakeRequestsWithinTheGatheringPauseMakeOneRefresh) {
  Fixture f;
  f.answer({entry("Essay", kLateEvening + 60 * kMinute)});
  std::atomic<int64_t> now{kLateEvening};
  std::atomic<int> changes{0};
  std::atomic<bool> radar_on{true};
  const RadarConfig settings = f.config;
  RadarWorkerHooks hooks;
  // The worker reads its config, clock and change report through these hooks, so the test can
  // switch the radar off and move time from outside.
  hooks.read_config = [&] {
    RadarConfig config = settings;
    config.enabled = radar_on;
    return std::optional<RadarConfig>(config);
  };
  hooks.changed = [&] { ++changes; };
  hooks.now_ms = [&] { return now.load(); };
  RadarWorkerTiming timing{std::chrono::milliseconds(50), std::chrono::hours(1),
                           std::chrono::milliseconds(300)};
  // Until the refresh has been made and its change reported.
  const auto wait_for_fetches = [&](int count) {
    // Polls every 5 ms for at most 400 rounds, about two seconds, until the expected fetches are
    // made and a change has been reported.
    for (int i = 0; i < 400 && (f.fetches < count || changes < 1); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  // Once started, the worker refreshes once on its own, which the first wait checks; the second
  // worker finds this radar already served.
  RadarWorker worker(f.radar, hooks, timing);
  ASSERT_TRUE(worker.running());
  // A second worker for the same radar does not start.
  RadarWorker second(f.radar, hooks, timing);
  EXPECT_FALSE(second.running());

  wait_for_fetches(1);
  EXPECT_EQ(f.fetches, 1);
  EXPECT_EQ(changes, 1);

  // Fresh: readers do not wake it.
  f.radar.request_radar_refresh_if_stale(f.config, now);
  // Gives the worker time to act before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(f.fetches, 1);

  // Stale after the day changed: ten requests in a burst, one refresh, no change to report.
  now = kLateEvening + 11 * kMinute;
  // The same items come back, so this refresh reports no change and changes stays at one.
  for (int i = 0; i < 10; ++i) f.radar.request_radar_refresh_if_stale(f.config, now);
  wait_for_fetches(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(f.fetches, 2);
  EXPECT_EQ(changes, 1);

  // With the radar off the worker wakes and does nothing.
  radar_on = false;
  now = now + 6 * kMinute;
  f.radar.request_radar_refresh_if_stale(f.config, now);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(f.fetches, 2);
}

}  // namespace
}  // namespace tolvik
