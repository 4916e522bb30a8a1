// The runtime thread's passes over the ten-year folder: the minute work (snapshot, tray menu,
// rescheduling, auto-cycle) when a minute turns, and the quiet pass of every other second.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "runtime/runtime_loop.hpp"
#include "support/fake_app.hpp"
#include "support/fake_desktop.hpp"
#include "years_of_use.hpp"

namespace tolvik {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;

struct Runtime {
  std::unique_ptr<LocalZone> zone = fixed_zone(std::chrono::hours(1));
  std::shared_ptr<DataStore> store = bench::connected_store(bench::years_of_use(10), *zone);
  testing::FakeApp app;
  std::shared_ptr<testing::TrayRecord> tray = std::make_shared<testing::TrayRecord>();
  std::unique_ptr<RuntimeLoop> loop;
  // Noon of the day after the folder's history.
  std::int64_t now = bench::kFirstDay + 3650 * 86'400'000LL + 11 * 3'600'000LL;

  Runtime() {
    auto [sender, receiver] = make_channel<RuntimeMessage>();
    RuntimeServices services;
    services.notifier = std::make_shared<testing::FakeNotifier>();
    loop = std::make_unique<RuntimeLoop>(app, store, sender, std::move(receiver),
                                         std::make_unique<testing::FakeTray>(tray), services);
    loop->pass(now);  // the first pass: menu, title and the first schedule
    loop->wait(std::chrono::milliseconds(0));
    if (tray->menus.empty()) throw std::runtime_error("the first pass set no menu");
  }
};

void BM_MinuteWork(benchmark::State& state) {
  Runtime r;
  for (auto _ : state) {
    r.now += kMinuteMs;
    r.loop->pass(r.now);
    r.loop->wait(std::chrono::milliseconds(0));
  }
  state.counters["pending"] = static_cast<double>(r.loop->pending().size());
}
BENCHMARK(BM_MinuteWork)->Unit(benchmark::kMillisecond);

// Within one minute with nothing due: only the title is computed.
void BM_QuietPass(benchmark::State& state) {
  Runtime r;
  const std::int64_t minute_start = r.now - r.now % kMinuteMs;
  std::int64_t second = 0;
  for (auto _ : state) {
    second = (second + 1) % 60;
    r.loop->pass(minute_start + second * 1000);
    r.loop->wait(std::chrono::milliseconds(0));
  }
}
BENCHMARK(BM_QuietPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
