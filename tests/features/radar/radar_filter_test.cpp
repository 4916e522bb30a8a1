/*
 * Checks which radar items are shown and in what order. prepare_radar_filter turns a config, a
 * zone and the current instant into a filter holding the window, and keep_radar_item tests one
 * item against it. list_radar_items and first_radar_item apply the same rules to a whole cache and
 * sort the result. Keyword matching relies on to_lower_unicode and collect_radar_keywords, which
 * are tested first. The zone is fixed at UTC, so the window bounds are whole days from kToday.
 */
#include "features/radar/radar_filter.hpp"

#include <gtest/gtest.h>

#include "features/radar/unicode_case.hpp"

namespace tolvik {
namespace {

constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 24 * kHour;
// 2026-06-10 00:00 UTC; the zone is UTC, so R is this instant.
constexpr int64_t kToday = 1781049600000;

// Events get a "google:c:" id from the title and may carry an end and an all-day flag.
RadarItem event(std::string title, int64_t date, std::optional<int64_t> end = {},
                bool all_day = false, std::string source = "Work") {
  return RadarItem{"google:c:" + title, std::move(title),    date, end, all_day,
                   std::move(source),   RadarItemKind::event};
}

// Tasks are always all-day, with no end and a "google-task:l:" id.
RadarItem task(std::string title, int64_t date, std::string source = "Inbox") {
  return RadarItem{"google-task:l:" + title, std::move(title),       date, std::nullopt, true,
                   std::move(source),        RadarItemKind::reminder};
}

// The defaults of ten days ahead and three days overdue match window_end and overdue_start in the
// filter test.
RadarConfig config_with(std::uint32_t days_ahead = 10, std::uint32_t overdue = 3) {
  RadarConfig config;
  config.days_ahead = days_ahead;
  config.overdue_days_back = overdue;
  return config;
}

TEST(UnicodeLowerCase, FollowsTheFullRulesWhateverTheLocale) {
  struct Case {
    const char* name;
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"ascii", "Board MEETING", "board meeting"},
      {"final sigma at a word end", "ΟΔΟΣ ΣΟΦΟΣ", "οδος σοφος"},
      {"dotted capital I keeps its dot", "İstanbul", "i\u0307stanbul"},
      {"plain capital I stays dotless-free", "IRAN", "iran"},
      {"german sharp s is already lower", "STRAßE", "straße"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_lower_unicode(c.text), c.lower);
  }
}

TEST(RadarKeywords, AreTrimmedLowerCasedAndBlankOnesDropped) {
  // A keyword of only a no-break space also counts as blank, so trimming reaches beyond ASCII
  // spaces.
  EXPECT_EQ(collect_radar_keywords({"  Exam ", "   ", "ΣΟΦΟΣ", "\u00A0"}),
            (std::vector<std::string>{"exam", "σοφος"}));
}

// The window runs from W, three days back, to U, ten days ahead. Reminders are kept at both ends,
// while events are dropped at U. Timed events are dropped once their end is not after now.
// Calendar and list selections match case-sensitively. Keywords match in any case anywhere in an
// event title, and are never applied to tasks.
TEST(RadarFilter, KeepsItemsByTheWindowAndTheSettings) {
  const auto zone = fixed_zone(std::chrono::seconds(0));
  const int64_t now = kToday + 12 * kHour;
  const int64_t window_end = kToday + 10 * kDay;
  const int64_t overdue_start = kToday - 3 * kDay;
  struct Case {
    const char* name;
    RadarItem item;
    RadarConfig config;
    bool kept;
  };
  RadarConfig no_reminders = config_with();
  no_reminders.include_reminders = false;
  no_reminders.reminder_lists = {"Inbox"};
  RadarConfig only_home = config_with();
  only_home.calendars = {"Home"};
  only_home.reminder_lists = {"inbox"};
  RadarConfig exam_only = config_with();
  exam_only.keywords = {" EXAM "};
  const Case cases[] = {
      {"reminder exactly at U stays", task("t", window_end), config_with(), true},
      {"event starting exactly at U is dropped", event("e", window_end), config_with(), false},
      {"reminder exactly at W stays", task("t", overdue_start), config_with(), true},
      {"reminder a millisecond before W is dropped", task("t", overdue_start - 1), config_with(),
       false},
      {"timed event ending now is dropped", event("e", now - kHour, now), config_with(), false},
      {"timed event ending a millisecond later stays", event("e", now - kHour, now + 1),
       config_with(), true},
      {"timed event without end is dropped once started", event("e", now - 1), config_with(),
       false},
      {"all-day event of today stays all day", event("e", kToday, kToday + kDay - 1000, true),
       config_with(), true},
      {"all-day event that ended yesterday is dropped",
       event("e", kToday - kDay, kToday - 1000, true), config_with(), false},
      {"reminders off drops tasks even of named lists", task("t", now), no_reminders, false},
      {"calendar selection is matched exactly", event("e", now + kHour, {}, false, "home"),
       only_home, false},
      {"selected calendar stays", event("e", now + kHour, {}, false, "Home"), only_home, true},
      {"list selection in another case drops the task", task("t", now), only_home, false},
      {"keyword inside a longer word, any case", event("Final EXAMS", now + kHour), exam_only,
       true},
      {"keyword missing drops the event", event("Lunch", now + kHour), exam_only, false},
      {"keywords never filter tasks", task("Lunch", now), exam_only, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filter is prepared per case because each case brings its own config.
    const RadarFilter filter = prepare_radar_filter(c.config, *zone, now);
    EXPECT_EQ(keep_radar_item(c.item, filter), c.kept);
  }
}

// At equal dates titles sort by bytes, so "App", "Apple" and "Same" come before "apple". At equal
// titles the events come before the task, and the two equal events keep their cache order.
TEST(RadarFilter, OrdersByDateThenTitleBytesThenEventFirstAndKeepsCacheOrder) {
  const auto zone = fixed_zone(std::chrono::seconds(0));
  const int64_t at = kToday + kDay;
  RadarItem second_same = event("Same", at);
  second_same.id = "second";
  const std::vector<RadarItem> cache = {
      task("Same", at),
      event("Same", at),
      second_same,
      event("apple", at),
      event("Apple", at),
      event("App", at),
      task("Earlier", at - kHour),
  };
  const auto listed = list_radar_items(cache, config_with(), *zone, kToday);
  std::vector<std::string> order;
  for (const RadarItem& item : listed) order.push_back(item.title + "/" + item.id);
  EXPECT_EQ(order,
            (std::vector<std::string>{"Earlier/google-task:l:Earlier", "App/google:c:App",
                                      "Apple/google:c:Apple", "Same/google:c:Same", "Same/second",
                                      "Same/google-task:l:Same", "apple/google:c:apple"}));
  // The task an hour before the others comes first, both in the list and from first_radar_item.
  ASSERT_TRUE(first_radar_item(cache, config_with(), *zone, kToday));
  EXPECT_EQ(first_radar_item(cache, config_with(), *zone, kToday)->title, "Earlier");
}

}  // namespace
}  // namespace tolvik
