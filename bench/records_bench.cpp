// Reading and writing the largest data files against nlohmann-json on the same text, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/json/declare.hpp"

namespace {

using Entries = std::map<std::string, std::vector<std::string>>;

std::string date_text(int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2000 + day / 336, 1 + day / 28 % 12,
                1 + day % 28);
  return buf;
}

// A habit log of about 8 MiB in its pretty file form.
const std::string& daily_log_text() {
  static const std::string text = [] {
    const std::vector<std::string> tasks{"Read a chapter",  "Sketch a scene",
                                         "Take a walk",     "Water the plants",
                                         "Stretch \u203A neck", "Practise scales \u203A minor keys"};
    Entries entries;
    for (int day = 0; tolvik::json::to_pretty(entries).size() < (8u << 20); ++day)
      for (int n = 0; n < 400; ++n, ++day) entries[date_text(day)] = tasks;
    return tolvik::json::to_pretty(entries);
  }();
  return text;
}

void report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_DailyLogRead_Tolvik(benchmark::State& state) {
  const std::string& text = daily_log_text();
  for (auto _ : state) {
    auto read = tolvik::json::from_text<Entries>(text);
    if (!read.ok()) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  report(state, text.size());
}

void BM_DailyLogRead_Nlohmann(benchmark::State& state) {
  const std::string& text = daily_log_text();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  report(state, text.size());
}

void BM_DailyLogWrite_Tolvik(benchmark::State& state) {
  auto entries = *tolvik::json::from_text<Entries>(daily_log_text());
  for (auto _ : state) benchmark::DoNotOptimize(tolvik::json::to_pretty(entries));
  report(state, daily_log_text().size());
}

void BM_DailyLogWrite_Nlohmann(benchmark::State& state) {
  auto document = nlohmann::json::parse(daily_log_text());
  for (auto _ : state) benchmark::DoNotOptimize(document.dump(2));
  report(state, daily_log_text().size());
}

BENCHMARK(BM_DailyLogRead_Tolvik)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyLogRead_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyLogWrite_Tolvik)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyLogWrite_Nlohmann)->Unit(benchmark::kMillisecond);

// Prints, after the table, how many times faster each of ours is than its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : seconds_) {
      auto at = name.find("_Tolvik");
      if (at == std::string::npos) continue;
      auto base = seconds_.find(name.substr(0, at) + "_Nlohmann");
      if (base != seconds_.end() && ours > 0)
        std::printf("%-20s %.1fx nlohmann-json\n", name.substr(3, at - 3).c_str(),
                    base->second / ours);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
