// The page's two busiest commands run in-process on the ten-year folder, their answers written as
// JSON: the floor that bench/bridge_bench.py holds the same commands through the window against.
#include <benchmark/benchmark.h>

#include "records/interface.hpp"
#include "records/local_zone.hpp"
#include "store/mutation.hpp"
#include "years_of_use.hpp"

namespace tolvik {
namespace {

void BM_GetSnapshotAnswer(benchmark::State& state) {
  const auto zone = fixed_zone(std::chrono::hours(1));
  const auto store = bench::connected_store(bench::years_of_use(10), *zone);
  for (auto _ : state) {
    auto snapshot = load_snapshot(*store);
    if (!snapshot) state.SkipWithError(snapshot.error().c_str());
    std::string answer = serialize_snapshot_json(*snapshot);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_GetSnapshotAnswer)->Unit(benchmark::kMillisecond)->Iterations(10);

// Ticks and unticks one task of the last day, as the window's round trip does.
void BM_SetTaskAnswer(benchmark::State& state) {
  const auto zone = fixed_zone(std::chrono::hours(1));
  const auto store = bench::connected_store(bench::years_of_use(10), *zone);
  const auto tick = [](bool done) {
    return Operation{SetTask{bench::day_text(3649), "Read a chapter", done, std::nullopt}};
  };
  // The connected folder's one backup of the run is taken before timing.
  if (!apply_operation_now(*store, tick(false))) state.SkipWithError("warm-up failed");
  bool done = true;
  for (auto _ : state) {
    auto result = apply_operation_now(*store, tick(done));
    if (!result) state.SkipWithError(result.error().c_str());
    std::string answer = serialize_mutation_result_json(*result);
    benchmark::DoNotOptimize(answer);
    done = !done;
  }
}
BENCHMARK(BM_SetTaskAnswer)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
