// The history export of the "years of use" folder: its time, and the most memory it holds at
// once beyond the scanned folder (counted by this program's own operator new).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "features/export/history_export.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "store/scan.hpp"
#include "years_of_use.hpp"

// The replacement below pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

void count(void* block) {
  const auto now = live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block))) +
                   static_cast<std::int64_t>(malloc_usable_size(block));
  std::int64_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  count(block);
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)));
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}

namespace tolvik {
namespace {

// Starts counting the peak afresh from what is held now.
std::int64_t reset_peak() {
  const std::int64_t now = live_bytes.load();
  peak_bytes.store(now);
  return now;
}

void report_peak(benchmark::State& state, std::int64_t most) {
  state.counters["peak_MiB"] = static_cast<double>(most) / (1024.0 * 1024.0);
}

// The export command's whole job on the ten-year folder: scan, build, write.
void BM_ExportTenYears(benchmark::State& state) {
  const bool json = state.range(0) == 1;
  const Path folder = bench::years_of_use(10);
  const Path home = bench::bench_folder("export-home");
  ::setenv("HOME", home.c_str(), 1);
  const auto zone = fixed_zone(std::chrono::hours(1));
  const auto store = bench::connected_store(folder, *zone);
  std::int64_t most = 0;
  for (auto _ : state) {
    const std::int64_t before = reset_peak();
    Result<std::string> exported = run_export_history_job(*store, json, nullptr, nullptr);
    if (!exported) state.SkipWithError(exported.error().c_str());
    most = std::max(most, peak_bytes.load() - before);
    state.PauseTiming();
    std::filesystem::remove_all(*exported);
    state.ResumeTiming();
  }
  report_peak(state, most);
  state.SetLabel(json ? "json" : "csv");
}
BENCHMARK(BM_ExportTenYears)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The CSV export of the scanned ten-year folder with the habits' start date moved back by the
// given number of years: the rows grow with the days, the memory must not.
void BM_ExportHabitDays(benchmark::State& state) {
  const auto zone = fixed_zone(std::chrono::hours(1));
  const auto store = bench::connected_store(bench::years_of_use(10), *zone);
  Result<Snapshot> scanned = load_folder(*store);
  if (!scanned) return state.SkipWithError(scanned.error().c_str());
  const int years = static_cast<int>(state.range(0));
  scanned->settings.habits.start_date = std::to_string(2026 - years) + "-01-01";
  const Path base = bench::bench_folder("export-days");
  const date::local_days today = date::local_days(date::year{2026} / 3 / 1);
  std::int64_t most = 0;
  for (auto _ : state) {
    const std::int64_t before = reset_peak();
    Result<Path> written =
        write_export_folder(real_file_system(), *scanned, false, base, today, bench::kFirstDay);
    if (!written) state.SkipWithError(written.error().c_str());
    most = std::max(most, peak_bytes.load() - before);
    state.PauseTiming();
    std::filesystem::remove_all(*written);
    state.ResumeTiming();
  }
  report_peak(state, most);
  state.counters["days"] =
      static_cast<double>((today - date::local_days(date::year{2026 - years} / 1 / 1)).count() + 1);
}
BENCHMARK(BM_ExportHabitDays)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
