// Reading with checks and writing the largest data files, against nlohmann-json parsing the same
// text into its document and dumping it, in the same run.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "focus/ledger.hpp"
#include "records/daily_log_json.hpp"
#include "records/focus_data_json.hpp"
#include "records/local_zone.hpp"

namespace {

constexpr size_t kTargetBytes = 8u << 20;
constexpr int64_t kMinute = 60'000;

std::string date_text(int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2000 + day / 336, 1 + day / 28 % 12,
                1 + day % 28);
  return buf;
}

// A habit log of about 8 MiB in its pretty file form.
const std::string& daily_log_text() {
  static const std::string text = [] {
    const std::vector<std::string> tasks{
        "Read a chapter",   "Sketch a scene",      "Take a walk",
        "Water the plants", "Stretch \u203A neck", "Practise scales \u203A minor keys"};
    tolvik::DailyLogFile::Entries entries;
    const size_t per_day = tolvik::write_daily_log_pretty({{date_text(0), tasks}}).size();
    for (int day = 0; static_cast<size_t>(day) * per_day < kTargetBytes; ++day)
      entries[date_text(day)] = tasks;
    return tolvik::write_daily_log_pretty(entries);
  }();
  return text;
}

const tolvik::LocalZone& zone() {
  static const auto berlin = tolvik::fixed_zone(std::chrono::hours(1));
  return *berlin;
}

// A focus file of about 8 MiB: one credited session every half hour, the days as the ledger
// sums them.
const std::string& focus_text() {
  static const std::string text = [] {
    tolvik::FocusData data;
    data.sessions.emplace();
    int64_t start = 1'700'000'000'000;
    for (int i = 0; i < 36'000; ++i, start += 30 * kMinute) {
      tolvik::FocusSession session;
      session.type = "focus";
      session.minutes = 25;
      session.credited_minutes = 25;
      session.end = start + 25 * kMinute;
      session.date = *tolvik::format_day(session.end, zone());
      if (i % 3 == 0) session.task = "Read a chapter";
      (*data.sessions)[std::to_string(start)] = session;
    }
    if (!tolvik::validate_focus_ledger(data, 25)) std::abort();
    return tolvik::write_focus_data_pretty(data);
  }();
  return text;
}

// What the writes write, read once before any timing and kept: read later, it would land in
// memory freed by earlier benchmarks, scattered in another order than it is walked.
const tolvik::DailyLogFile::Entries& daily_log_entries() {
  static const auto read = tolvik::parse_daily_log_text(daily_log_text());
  return std::get<tolvik::DailyLogFile::Entries>(read->form);
}
const tolvik::FocusData& focus_data() {
  static const auto read = tolvik::parse_focus_data_text(focus_text(), zone());
  return *read;
}
const nlohmann::json& daily_log_document() {
  static const auto document = nlohmann::json::parse(daily_log_text());
  return document;
}
const nlohmann::json& focus_document() {
  static const auto document = nlohmann::json::parse(focus_text());
  return document;
}

void report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Each read's result is freed before the next read, as a running program frees what it read
// before when a file changes: after the first reads, every read lands in memory freed by the one
// before it, where a day's node, list and names no longer lie side by side.
void BM_DailyLogRead_Tolvik(benchmark::State& state) {
  for (auto _ : state) {
    auto read = tolvik::parse_daily_log_text(daily_log_text());
    if (!read.ok()) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  report(state, daily_log_text().size());
}

void BM_FocusRead_Tolvik(benchmark::State& state) {
  for (auto _ : state) {
    auto read = tolvik::parse_focus_data_text(focus_text(), zone());
    if (!read.ok()) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  report(state, focus_text().size());
}

void read_baseline(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  report(state, text.size());
}

void BM_DailyLogRead_Nlohmann(benchmark::State& state) {
  read_baseline(state, daily_log_text());
}
void BM_FocusRead_Nlohmann(benchmark::State& state) {
  read_baseline(state, focus_text());
}

void BM_DailyLogWrite_Tolvik(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(tolvik::write_daily_log_pretty(daily_log_entries()));
  report(state, daily_log_text().size());
}

void BM_FocusWrite_Tolvik(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tolvik::write_focus_data_pretty(focus_data()));
  report(state, focus_text().size());
}

void write_baseline(benchmark::State& state, const nlohmann::json& document, size_t bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(document.dump(2));
  report(state, bytes);
}

void BM_DailyLogWrite_Nlohmann(benchmark::State& state) {
  write_baseline(state, daily_log_document(), daily_log_text().size());
}
void BM_FocusWrite_Nlohmann(benchmark::State& state) {
  write_baseline(state, focus_document(), focus_text().size());
}

// Each is repeated: a read's time depends on where the freed memory it reuses lies, which moves
// from one read to the next, so one run alone is a draw. Ratios compare the medians.
constexpr int kRepetitions = 9;

double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}
double slowest(const std::vector<double>& times) {
  return *std::max_element(times.begin(), times.end());
}

void repeated(benchmark::internal::Benchmark* bench) {
  bench->Unit(benchmark::kMillisecond)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", &fastest)
      ->ComputeStatistics("max", &slowest);
}

BENCHMARK(BM_DailyLogRead_Tolvik)->Apply(repeated);
BENCHMARK(BM_DailyLogRead_Nlohmann)->Apply(repeated);
BENCHMARK(BM_FocusRead_Tolvik)->Apply(repeated);
BENCHMARK(BM_FocusRead_Nlohmann)->Apply(repeated);
BENCHMARK(BM_DailyLogWrite_Tolvik)->Apply(repeated);
BENCHMARK(BM_DailyLogWrite_Nlohmann)->Apply(repeated);
BENCHMARK(BM_FocusWrite_Tolvik)->Apply(repeated);
BENCHMARK(BM_FocusWrite_Nlohmann)->Apply(repeated);

// Prints, after the table, how many times faster each of ours is than its baseline, from the
// medians, with the range each side's repetitions spanned.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that saved runs read as plain text.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Aggregate)
        times_[run.run_name.function_name][run.aggregate_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [name, ours] : times_) {
      const auto at = name.find("_Tolvik");
      if (at == std::string::npos) continue;
      auto base = times_.find(name.substr(0, at) + "_Nlohmann");
      if (base == times_.end() || ours["median"] <= 0) continue;
      std::printf(
          "%-14s %.1fx nlohmann-json (medians; ours %.1f-%.1f ms, nlohmann-json %.1f-%.1f ms)\n",
          name.substr(3, at - 3).c_str(), base->second["median"] / ours["median"], ours["min"],
          ours["max"], base->second["min"], base->second["max"]);
    }
  }

 private:
  // Benchmark name to its aggregates ("median", "min", "max", ...), in milliseconds.
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  daily_log_text();
  focus_text();
  // The records that made the texts are gone; merging their freed memory lets what is read next
  // lie in the order it is walked, for ours and the baseline alike.
  malloc_trim(0);
  daily_log_entries();
  focus_data();
  daily_log_document();
  focus_document();
  // A running program has read and written its files before. Without this, which benchmarks ran
  // earlier decided whether glibc took a long text's memory from the heap or mapped fresh pages
  // for it each time (nlohmann-json's habit log write then took five times as long).
  benchmark::DoNotOptimize(tolvik::parse_daily_log_text(daily_log_text()));
  benchmark::DoNotOptimize(tolvik::parse_focus_data_text(focus_text(), zone()));
  benchmark::DoNotOptimize(nlohmann::json::parse(daily_log_text()));
  benchmark::DoNotOptimize(nlohmann::json::parse(focus_text()));
  benchmark::DoNotOptimize(tolvik::write_daily_log_pretty(daily_log_entries()));
  benchmark::DoNotOptimize(tolvik::write_focus_data_pretty(focus_data()));
  benchmark::DoNotOptimize(daily_log_document().dump(2));
  benchmark::DoNotOptimize(focus_document().dump(2));
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
