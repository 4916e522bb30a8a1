// One planning pass of every reminder over the ten-year folder's snapshot, as the runtime runs it
// once a minute: the hourly chime, check-ins, streak saver and movement nudges all on.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "features/nudges/schedule.hpp"
#include "store/scan.hpp"
#include "years_of_use.hpp"

namespace tolvik {
namespace {

struct Planning {
  Snapshot snapshot;
  std::unique_ptr<LocalZone> zone;
  std::int64_t now = 0;
};

// Noon of the first day after the folder's history. With `today_done` false the day has
// nothing ticked, so the streak saver counts the whole ten-year streak back.
Planning ten_years(bool today_done) {
  Planning p;
  auto zone = named_zone("Europe/Berlin");
  if (!zone) throw std::runtime_error(zone.error());
  p.zone = std::move(zone).value();
  const auto store = bench::connected_store(bench::years_of_use(10), *p.zone);
  Result<Snapshot> snapshot = load_snapshot(*store);
  if (!snapshot || !snapshot->issues.empty()) throw std::runtime_error("snapshot failed");
  p.snapshot = std::move(snapshot).value();
  Features& features = p.snapshot.preferences.features;
  features.radar.enabled = true;
  features.hourly_chime.enabled = true;
  features.check_ins.enabled = true;
  features.streak_saver.enabled = true;
  features.movement_nudges.enabled = true;
  p.snapshot.settings.habits.start_date = bench::day_text(0);
  const int today = 10 * 365;
  if (today_done) p.snapshot.daily_log[bench::day_text(today)] = p.snapshot.settings.habits.tasks;
  p.now = bench::kFirstDay + today * 86'400'000LL + 11 * 3'600'000LL;
  return p;
}

void plan(benchmark::State& state, bool today_done) {
  const Planning p = ten_years(today_done);
  const RadarNudgeSource no_radar;
  std::size_t planned = 0;
  for (auto _ : state) {
    const std::vector<Nudge> nudges = collect_due_nudges(p.snapshot, p.now, *p.zone, no_radar);
    planned = nudges.size();
    benchmark::DoNotOptimize(nudges.data());
  }
  state.counters["nudges"] = static_cast<double>(planned);
}

void BM_CollectDueNudgesTenYearStreak(benchmark::State& state) {
  plan(state, false);
}
BENCHMARK(BM_CollectDueNudgesTenYearStreak)->Unit(benchmark::kMicrosecond);

void BM_CollectDueNudgesTodayDone(benchmark::State& state) {
  plan(state, true);
}
BENCHMARK(BM_CollectDueNudgesTodayDone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
