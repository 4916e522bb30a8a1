/*
 * Checks the radar's day-before alerts and its next-deadline text in Berlin. A Fixture wires a
 * Radar to a fetch callback that always reads back the same items. Only a refresh fills the cache
 * that collect_radar_due_nudges and format_next_deadline read, so each test refreshes first.
 * Instants around the spring and autumn clock changes show that the alert time is local wall-clock
 * time, including an hour that does not exist and one that occurs twice. truncate_with_ellipsis,
 * which shortens titles and bodies, is tested on its own.
 */
#include <gtest/gtest.h>

#include "features/radar/radar.hpp"

namespace tolvik {
namespace {

constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 24 * kHour;
// Europe/Berlin, around the start of summer time on 2026-03-29.
constexpr int64_t kMar28At0800 = 1774681200000;
// Each constant is an instant in milliseconds, named by its local date and time; 0800, 0900 and
// 1000 on the 28th lie one hour apart.
constexpr int64_t kMar28At0900 = 1774684800000;
constexpr int64_t kMar28At1000 = 1774688400000;
constexpr int64_t kMar29Start = 1774738800000;
constexpr int64_t kMar29At0900 = 1774767600000;
constexpr int64_t kMar30Start = 1774821600000;
constexpr int64_t kMar30At1000 = 1774857600000;
// 2026-10-24 20:00 CEST, and the first 02:30 of the night the clocks go back.
constexpr int64_t kOct24At2000 = 1792864800000;
constexpr int64_t kOct25At0230First = 1792888200000;

// Reminders come out all-day and events timed; the id is "id:" plus the title, and there is no
// end.
RadarItem item(std::string title, int64_t date, RadarItemKind kind = RadarItemKind::event,
               std::string source = "Work") {
  RadarItem out{"id:" + title,
                std::move(title),
                date,
                std::nullopt,
                kind == RadarItemKind::reminder,
                std::move(source),
                kind};
  return out;
}

// A radar in Berlin whose cache holds the given items after one refresh.
struct Fixture {
  // The items are copied into the callback, so every fetch answers with the same list.
  explicit Fixture(std::vector<RadarItem> items)
      : zone(named_zone("Europe/Berlin").value()),
        radar(
            *zone,
            [items](const GoogleFetchRequest&) {
              GoogleFetch fetch;
              fetch.kind = GoogleFetch::Kind::read;
              fetch.items = items;
              return fetch;
            },
            [] { return true; }) {}

  // A forced refresh with a maximum age of 300000 ms (five minutes); whether it changed anything
  // is ignored.
  void refresh(int64_t now) { (void)radar.refresh_radar(config, true, 300000, now); }

  // Declared before radar, so the zone already exists when radar is constructed from *zone.
  std::unique_ptr<LocalZone> zone;
  Radar radar;
  RadarConfig config;
};

// Text is trimmed before counting. Spaces before the cut are dropped, so "abc   def" cut to five
// becomes "abc  " and then "abc…". Length counts characters, so three é stay whole though each
// takes two bytes.
TEST(TruncateWithEllipsis, CountsCharactersAfterTrimming) {
  struct Case {
    const char* name;
    std::string text;
    size_t n;
    std::string out;
  };
  const Case cases[] = {
      {"short text is only trimmed", "  Essay  ", 18, "Essay"},
      {"exactly n characters stays", "abcde", 5, "abcde"},
      {"longer text is cut and marked", "abcdef", 5, "abcde\u2026"},
      {"a cut inside spaces loses them", "abc   def", 5, "abc\u2026"},
      {"characters, not bytes", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 3,
       "\u00e9\u00e9\u00e9\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(truncate_with_ellipsis(c.text, c.n), c.out);
  }
}

// The tax return is due at the start of the 29th and the dentist at 10:00 on the 30th, so each
// gets an alert at 09:00 the day before.
TEST(DueAlerts, PlansTodaysAndTomorrowsAlertAcrossTheClockChange) {
  Fixture fixture({item("Tax return", kMar29Start, RadarItemKind::reminder, "Inbox"),
                   item("Dentist", kMar30At1000)});
  fixture.refresh(kMar28At0800);

  const auto alerts = fixture.radar.collect_radar_due_nudges(fixture.config, kMar28At0800);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0],
            (Nudge{"radar:due:" + std::to_string(kMar28At0900), "Due tomorrow: Tax return",
                   "Tax return \u00B7 Inbox",
                   NudgeSource{NudgeSource::Feature{"due:" + std::to_string(kMar28At0900)}},
                   "radar", kMar28At0900}));
  // The next morning is in summer time: 09:00 is an hour earlier in UTC.
  EXPECT_EQ(alerts[1].at, kMar29At0900);
  EXPECT_EQ(alerts[1].title, "Due tomorrow: Dentist");

  // By 10:00 the tax-return alert has passed and only the dentist's is left.
  const auto later = fixture.radar.collect_radar_due_nudges(fixture.config, kMar28At1000);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].at, kMar29At0900);

  // An alert at exactly now is not planned again.
  EXPECT_EQ(fixture.radar.collect_radar_due_nudges(fixture.config, kMar28At0900).size(), 1u);

  // Turning due alerts off in the config empties the list, though the cache still holds both
  // items.
  fixture.config.due_alerts = false;
  EXPECT_TRUE(fixture.radar.collect_radar_due_nudges(fixture.config, kMar28At0800).empty());
}

// radar_nudge_source lets the planner ask this radar. Its alert leads the plan, and switching the
// radar feature off in the snapshot removes it, though the radar itself still holds the item.
TEST(DueAlerts, ComeFirstInTheReminderSchedule) {
  Fixture fixture({item("Tax return", kMar29Start, RadarItemKind::reminder, "Inbox")});
  fixture.refresh(kMar28At0800);
  Snapshot snapshot;
  snapshot.preferences.features.hourly_chime.enabled = true;
  const auto planned =
      collect_due_nudges(snapshot, kMar28At0800, *fixture.zone, radar_nudge_source(fixture.radar));
  ASSERT_GT(planned.size(), 1u);
  EXPECT_EQ(planned[0].id, "radar:due:" + std::to_string(kMar28At0900));
  snapshot.preferences.features.radar.enabled = false;
  EXPECT_NE(collect_due_nudges(snapshot, kMar28At0800, *fixture.zone,
                               radar_nudge_source(fixture.radar))[0]
                .feature,
            "radar");
}

TEST(DueAlerts, AnAlertTimeInTheGapHasNoAlertAndARepeatedOneTakesTheEarlier) {
  // The dentist at 10:00 on the 30th would be alerted at 02:30 on the 29th, the night the clocks
  // go forward.
  Fixture gap({item("Dentist", kMar30At1000)});
  gap.config.alert_time = "02:30";
  gap.refresh(kMar28At1000);
  // 02:30 on 29 March does not exist: no alert for that date, though something is due the 30th.
  EXPECT_TRUE(gap.radar.collect_radar_due_nudges(gap.config, kMar28At1000).empty());

  // Due a day after the first 02:30, so its alert falls on the night when 02:30 happens twice.
  Fixture overlap({item("Flight", kOct25At0230First + kDay)});
  overlap.config.alert_time = "02:30";
  overlap.refresh(kOct24At2000);
  const auto alerts = overlap.radar.collect_radar_due_nudges(overlap.config, kOct24At2000);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].at, kOct25At0230First);
}

TEST(DueAlerts, TitleAndBodyNameTheFirstEntriesAndCountTheRest) {
  // Seventy characters: the title keeps 60 of them and the body 40, each followed by an ellipsis.
  const std::string long_title(70, 'x');
  Fixture one({item(long_title, kMar29Start + 10 * kHour)});
  one.refresh(kMar28At0800);
  const auto single = one.radar.collect_radar_due_nudges(one.config, kMar28At0800);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].title, "Due tomorrow: " + std::string(60, 'x') + "\u2026");
  EXPECT_EQ(single[0].body, std::string(40, 'x') + "\u2026 \u00B7 Work");

  // All five fall on the same day, so they share one alert. The title counts the four beyond the
  // first, and the body lists only the first three.
  Fixture five({item("A", kMar30Start), item("B", kMar30Start), item("C", kMar30Start),
                item("D", kMar30Start), item("E", kMar30Start)});
  five.refresh(kMar28At1000);
  const auto alerts = five.radar.collect_radar_due_nudges(five.config, kMar28At1000);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Due tomorrow: A (and 4 more)");
  EXPECT_EQ(alerts[0].body, "A \u00B7 Work\nB \u00B7 Work\nC \u00B7 Work");
}

TEST(DueAlerts, OnlyTheStartDateCounts) {
  // It starts on the 28th itself and runs to the 30th; its end falling on the next day earns no
  // alert.
  RadarItem long_event = item("Conference", kMar28At1000 + kHour);
  long_event.end = kMar30At1000;
  Fixture fixture({long_event});
  fixture.refresh(kMar28At0800);
  EXPECT_TRUE(fixture.radar.collect_radar_due_nudges(fixture.config, kMar28At0800).empty());
}

TEST(NextDeadline, NamesTheFirstEntryAndHowFarAwayItIs) {
  // With no refresh yet the text is "Deadlines"; after a refresh that finds nothing it is "No
  // deadlines".
  Fixture empty({});
  EXPECT_EQ(empty.radar.format_next_deadline(empty.config, kMar28At1000), "Deadlines");
  empty.refresh(kMar28At1000);
  EXPECT_EQ(empty.radar.format_next_deadline(empty.config, kMar28At1000), "No deadlines");

  struct Case {
    const char* name;
    RadarItem entry;
    std::string text;
  };
  const Case cases[] = {
      {"overdue task",
       item("Library books due back", kMar28At0800 - 3 * kDay, RadarItemKind::reminder),
       "Library books due\u2026 \u00B7 3d late"},
      {"later today", item("Call", kMar28At1000 + kHour), "Call \u00B7 today"},
      {"over the clock change", item("Dentist", kMar30At1000), "Dentist \u00B7 2d"},
  };
  // Across the spring change, the dentist is 47 hours away from 10:00 on the 28th, yet the text
  // reads "2d".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture({c.entry});
    fixture.refresh(kMar28At1000);
    EXPECT_EQ(fixture.radar.format_next_deadline(fixture.config, kMar28At1000), c.text);
  }
}

}  // namespace
}  // namespace tolvik
