// The page's two busiest commands run in-process on the ten-year folder, their answers written as
// JSON: the floor that bench/bridge_bench.py holds the same commands through the window against.
#include <benchmark/benchmark.h>

#include "lib/answer_pieces.hpp"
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

// What the window adds to a large answer: cutting it into runs, then naming the ones the page
// holds.
void BM_CutSnapshotAnswer(benchmark::State& state) {
  const auto zone = fixed_zone(std::chrono::hours(1));
  const auto store = bench::connected_store(bench::years_of_use(10), *zone);
  auto snapshot = load_snapshot(*store);
  if (!snapshot) return state.SkipWithError(snapshot.error().c_str());
  const std::string answer = serialize_snapshot_json(*snapshot);
  HeldPieces held;
  size_t plan_bytes = 0;
  for (auto _ : state) {
    std::string text = answer;
    auto cut = AnswerCut::of(text);
    if (!cut) return state.SkipWithError("not cut");
    plan_bytes = held.plan(*cut).size();
  }
  state.counters["plan_bytes"] = static_cast<double>(plan_bytes);
}
BENCHMARK(BM_CutSnapshotAnswer)->Unit(benchmark::kMillisecond)->Iterations(10);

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
