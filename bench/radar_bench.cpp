// The radar's per-second readers over a cache of 2,000 entries: the tray's next-deadline text
// with its freshness test, and the filtered, ordered listing the page and the due alerts use.
#include <benchmark/benchmark.h>

#include <random>

#include "features/radar/radar.hpp"
#include "features/radar/radar_filter.hpp"

namespace tolvik {
namespace {

// A fixed clock in epoch milliseconds, so every run sees the same items as past, due or upcoming.
constexpr int64_t kNow = 1781085600000;  // 2026-06-10 12:00 in Berlin
constexpr int64_t kDay = 86400000;

// Seeded with 7, so each run builds the same list. Dates fall from 10 days before kNow up to 60
// days after it. Every fourth item is an all-day reminder with no end, and the rest are one-hour
// events.
std::vector<RadarItem> cached_items(size_t count) {
  std::mt19937 random(7);
  const char* words[] = {"Essay",    "Dentist", "Exam",       "Sprint review", "Rent",
                         "Birthday", "Flight",  "Tax return", "Überweisung",   "ΣΥΝΑΝΤΗΣΗ"};
  std::vector<RadarItem> items;
  for (size_t i = 0; i < count; ++i) {
    RadarItem item;
    item.id = "google:c:" + std::to_string(i);
    item.title = std::string(words[random() % 10]) + " " + std::to_string(i);
    item.date = kNow - 10 * kDay + static_cast<int64_t>(random() % (70 * kDay));
    item.kind = i % 4 == 0 ? RadarItemKind::reminder : RadarItemKind::event;
    item.all_day = item.kind == RadarItemKind::reminder;
    if (item.kind == RadarItemKind::event) item.end = item.date + 3600000;
    item.source = i % 3 == 0 ? "Work" : "Home";
    items.push_back(std::move(item));
  }
  return items;
}

// zone is declared before radar, so it is built first and radar can take *zone. The refresh runs
// in the body, after config exists, and fills the cache with 2,000 items before timing starts.
struct Filled {
  Filled()
      : zone(named_zone("Europe/Berlin").value()),
        radar(
            *zone,
            [](const GoogleFetchRequest&) {
              GoogleFetch fetch;
              fetch.kind = GoogleFetch::Kind::read;
              fetch.items = cached_items(2000);
              return fetch;
            },
            [] { return true; }) {
    (void)radar.refresh_radar(config, true, 300000, kNow);
  }
  std::unique_ptr<LocalZone> zone;
  Radar radar;
  RadarConfig config;
};

void BM_NextDeadlineWithStaleCheck(benchmark::State& state) {
  Filled filled;
  // Arg 1 adds two keywords, so the keyword filter is part of what is timed.
  if (state.range(0)) filled.config.keywords = {"exam", "σύναντηση"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(filled.radar.format_next_deadline(filled.config, kNow));
    filled.radar.request_radar_refresh_if_stale(filled.config, kNow);
  }
}
BENCHMARK(BM_NextDeadlineWithStaleCheck)->Arg(0)->Arg(1)->ArgName("keywords");

void BM_ListRadarItems(benchmark::State& state) {
  Filled filled;
  if (state.range(0)) filled.config.keywords = {"exam", "σύναντηση"};
  // The cache is copied once, outside the loop, so only the filtering and ordering are timed.
  const RadarCache cache = filled.radar.cache_copy();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        list_radar_items(cache.items, filled.config, *filled.zone, kNow, cache.lowered_titles));
  }
}
BENCHMARK(BM_ListRadarItems)->Arg(0)->Arg(1)->ArgName("keywords");

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
