// The store on a "years of use" folder: the whole snapshot against merely parsing the same files
// with nlohmann-json, one commit against the raw floor of a durable replace on this disk, and one
// change request end to end with its parts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "platform/posix/posix_file_system.hpp"
#include "store/commit.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/mutation.hpp"
#include "store/paths.hpp"
#include "store/scan.hpp"
#include "years_of_use.hpp"

namespace tolvik {
namespace {

using bench::bench_folder;
using bench::connected_store;
using bench::day_text;
using bench::focus_ledger;
using bench::habit_log;
using bench::kFirstDay;
using bench::write_file;
using bench::years_of_use;

std::vector<std::string> read_all(const Path& folder) {
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

std::int64_t folder_bytes(const Path& folder) {
  std::int64_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) bytes += static_cast<std::int64_t>(entry.file_size());
  }
  return bytes;
}

// Runs the work once before timing and reports that cold first call apart (counter cold_ms):
// a fresh file's first read or flush can take many times a steady call, and a single slow
// iteration would otherwise stand for the whole benchmark.
template <class Work>
void time_cold_call(benchmark::State& state, Work&& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  state.counters["cold_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void BM_LoadSnapshot(benchmark::State& state) {
  const Path folder = years_of_use(static_cast<int>(state.range(0)));
  const auto zone = fixed_zone(std::chrono::hours(1));
  const auto store = connected_store(folder, *zone);
  const auto load = [&] {
    Result<Snapshot> snapshot = load_snapshot(*store);
    if (!snapshot || !snapshot->issues.empty()) state.SkipWithError("snapshot failed");
    benchmark::DoNotOptimize(snapshot);
  };
  time_cold_call(state, load);
  for (auto _ : state) load();
  state.SetBytesProcessed(state.iterations() * folder_bytes(folder));
}
BENCHMARK(BM_LoadSnapshot)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// Only our readers and checks, on texts already in memory: the parsing share of a snapshot.
void BM_ParseOnly(benchmark::State& state) {
  const Path folder = years_of_use(static_cast<int>(state.range(0)));
  const auto zone = fixed_zone(std::chrono::hours(1));
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    const auto canonical = conflict_canonical_name(name);
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.emplace_back(canonical ? *canonical : name, text.str());
  }
  for (auto _ : state) {
    for (const auto& [name, text] : files) {
      benchmark::DoNotOptimize(parse_managed_document(name, text, *zone));
    }
  }
}
BENCHMARK(BM_ParseOnly)->Arg(10)->Unit(benchmark::kMillisecond);

// The baseline: nlohmann-json merely parsing the same files, already in memory.
void BM_NlohmannParse(benchmark::State& state) {
  const std::vector<std::string> texts = read_all(years_of_use(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  }
}
BENCHMARK(BM_NlohmannParse)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// One commit of a changed focus file of 64 KiB; the run's one full backup is taken beforehand.
void commit_bench(benchmark::State& state, const std::string& name,
                  std::array<std::string, 2> texts) {
  const Path folder = bench_folder("commit-" + name);
  write_file(folder / name, texts[0]);
  const auto zone = fixed_zone(std::chrono::hours(1));
  const StoreEnv env{real_file_system(), *zone, system_now_ms};
  BackedUpFolders backed_up = {folder};
  std::size_t current = 0;
  const auto commit = [&] {
    const FileTexts read = {{name, texts[current]}};
    const WriteSet writes = {{name, texts[1 - current]}};
    Status committed = commit_texts(env, {folder, true, backed_up}, read, writes,
                                    [&](const std::string& n, const std::string& t) {
                                      return check_document_shape(n, t, *zone);
                                    });
    if (!committed) state.SkipWithError(committed.error().c_str());
    current = 1 - current;
  };
  time_cold_call(state, commit);
  for (auto _ : state) commit();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texts[0].size()));
  state.counters["file_bytes"] = static_cast<double>(texts[0].size());
}

std::array<std::string, 2> focus_texts(int days) {
  FocusData focus = focus_ledger(days, 2);
  const std::string first = document_text(focus);
  focus.state = TimerState{"focus", 25, kFirstDay, kFirstDay + 1'500'000, std::nullopt};
  return {first, document_text(focus)};
}

void BM_Commit64KiBFocus(benchmark::State& state) {
  static const auto texts = focus_texts(164);  // about 64 KiB
  commit_bench(state, "focus-timer.json", texts);
}
BENCHMARK(BM_Commit64KiBFocus)->Unit(benchmark::kMicrosecond);

// The real disk, with one kind of the commit's flushes taken out, so that a two-file commit
// shows what its intent and its backup's flushes cost: intent files are not written at all, or
// backup files are written without flushing them and their folders.
class SkippingFileSystem final : public FileSystem {
 public:
  enum class Skip { nothing, intent, backup_flushes };
  explicit SkippingFileSystem(Skip skip) : skip_(skip), fs_(real_file_system()) {}

  Result<ReadOutcome> read_file(const Path& p, std::size_t limit) override {
    return fs_.read_file(p, limit);
  }
  Result<EntryKind> entry_kind(const Path& p) override { return fs_.entry_kind(p); }
  Result<FileStatus> file_status(const Path& p) override { return fs_.file_status(p); }
  Result<std::vector<DirEntry>> list_folder(const Path& p) override { return fs_.list_folder(p); }
  Result<std::optional<Path>> real_path(const Path& p) override { return fs_.real_path(p); }
  Status create_folders(const Path& p) override { return fs_.create_folders(p); }
  Result<bool> create_folder(const Path& p, std::uint32_t permissions) override {
    if (skipped(p, Skip::intent)) return false;
    return fs_.create_folder(p, permissions);
  }
  Result<bool> write_new_file(const Path& p, const std::string& bytes,
                              std::optional<std::uint32_t> permissions) override {
    if (!skipped(p, Skip::backup_flushes)) return fs_.write_new_file(p, bytes, permissions);
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
  }
  Result<std::unique_ptr<FileLock>> write_new_locked_file(const Path& p,
                                                          const std::string& bytes) override {
    if (skipped(p, Skip::intent)) return std::unique_ptr<FileLock>(std::make_unique<FileLock>());
    return fs_.write_new_locked_file(p, bytes);
  }
  Result<std::unique_ptr<FileLock>> try_lock_file(const Path& p) override {
    return fs_.try_lock_file(p);
  }
  RenameOutcome rename(const Path& from, const Path& to) override {
    if (skipped(to, Skip::intent)) return {};
    return fs_.rename(from, to);
  }
  RenameOutcome exchange(const Path& from, const Path& to) override {
    return fs_.exchange(from, to);
  }
  Status sync_folder(const Path& p) override {
    if (skipped(p, Skip::intent) || skipped(p, Skip::backup_flushes)) return {};
    return fs_.sync_folder(p);
  }
  Status remove_file(const Path& p) override {
    if (skipped(p, Skip::intent)) return {};
    return fs_.remove_file(p);
  }
  Status remove_folder(const Path& p) override { return fs_.remove_folder(p); }
  Result<std::unique_ptr<FileWriter>> create_file(const Path& p) override {
    return fs_.create_file(p);
  }
  Result<std::unique_ptr<FileWriter>> create_new_file(const Path& p,
                                                      std::uint32_t permissions) override {
    return fs_.create_new_file(p, permissions);
  }
  Status read_file_pieces(const Path& p,
                          const std::function<Status(std::string_view)>& take) override {
    return fs_.read_file_pieces(p, take);
  }
  std::int64_t process_id() const override { return fs_.process_id(); }
  void sleep_ms(int milliseconds) override { fs_.sleep_ms(milliseconds); }

 private:
  bool skipped(const Path& p, Skip kind) const {
    if (skip_ != kind) return false;
    const std::string text = p.string();
    return text.find(kind == Skip::intent ? "commit-intents" : std::string(kBackupRoot)) !=
           std::string::npos;
  }
  Skip skip_;
  FileSystem& fs_;
};

// A commit of two changed 64 KiB files in a connected folder already backed up this run: the
// intent, the named backup and its flushes, both renames. Arg: what is taken out (see above).
void BM_CommitTwoFiles(benchmark::State& state) {
  static const auto texts = focus_texts(164);
  const auto skip = static_cast<SkippingFileSystem::Skip>(state.range(0));
  const Path folder = bench_folder("commit-two-" + std::to_string(state.range(0)));
  const Path app = bench_folder("commit-two-app-" + std::to_string(state.range(0)));
  const std::vector<std::string> names = {"a.json", "b.json"};
  for (const std::string& name : names) write_file(folder / name, texts[0]);
  SkippingFileSystem fs(skip);
  const auto zone = fixed_zone(std::chrono::hours(1));
  const StoreEnv env{fs, *zone, system_now_ms};
  BackedUpFolders backed_up = {folder};
  CommitIntents intents{app / "commit-intents"};
  std::size_t current = 0;
  for (auto _ : state) {
    FileTexts read;
    WriteSet writes;
    for (const std::string& name : names) {
      read[name] = texts[current];
      writes[name] = texts[1 - current];
    }
    const Status committed =
        commit_texts(env, {folder, true, backed_up, &intents}, read, writes, nullptr);
    if (!committed) state.SkipWithError(committed.error().c_str());
    current = 1 - current;
  }
  std::filesystem::remove_all(folder / std::string(kBackupRoot));
}
BENCHMARK(BM_CommitTwoFiles)
    ->ArgName("skip")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

void BM_Commit8MiBLog(benchmark::State& state) {
  DailyLog log;
  std::string text;
  for (int day = 0; day < 90'000; ++day) {
    log[day_text(day)] = {"Read a chapter", "Sketch a scene", "Take a walk", "Water the plants"};
    if (day % 1000 == 999 && document_text(log).size() > kReadCap - 200'000) break;
  }
  std::array<std::string, 2> texts = {document_text(log), {}};
  log.begin()->second.pop_back();
  texts[1] = document_text(log);
  commit_bench(state, "daily-log-Daily_Tasks.json", texts);
}
BENCHMARK(BM_Commit8MiBLog)->Unit(benchmark::kMillisecond);

// The floor: write a temporary file, flush it, rename it over the target, flush the folder.
void raw_replace_floor(benchmark::State& state, const std::string& name, const std::string& text) {
  const Path folder = bench_folder("floor-" + name);
  const Path target = folder / name;
  const Path temporary = folder / ".tmp";
  write_file(target, text);
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
      state.SkipWithError("raw replace failed");
      break;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["file_bytes"] = static_cast<double>(text.size());
}

void BM_RawReplaceFloor(benchmark::State& state) {
  raw_replace_floor(state, "focus-timer.json", focus_texts(164)[0]);
}
BENCHMARK(BM_RawReplaceFloor)->Unit(benchmark::kMicrosecond);

// The floor for the file one tick rewrites: the ten-year main log.
void BM_RawReplaceFloorMainLog(benchmark::State& state) {
  raw_replace_floor(state, "daily-log-Daily_Tasks.json",
                    document_text(habit_log(3650, default_settings().habits.tasks)));
}
BENCHMARK(BM_RawReplaceFloorMainLog)->Unit(benchmark::kMicrosecond);

// The ten-year folder as a connected folder (backed up once per run) or as the private folder
// (backed up before every commit).
std::shared_ptr<DataStore> ten_year_store(const Path& folder, const LocalZone& zone,
                                          bool connected) {
  Preferences preferences;
  preferences.data_folder = folder.string();
  preferences.real_data = connected;
  return std::make_shared<DataStore>(StoreEnv{real_file_system(), zone, system_now_ms},
                                     connected ? folder.parent_path() / "private" : folder,
                                     std::nullopt, preferences);
}

// Ticks or unticks one task of the last day; every request rewrites the main log.
SetTask tick(bool done) {
  return SetTask{day_text(3649), "Read a chapter", done, std::nullopt};
}

// One set_task end to end through apply_operation: lock, scan, apply, validate, backup, commit.
void BM_SetTaskEndToEnd(benchmark::State& state) {
  const bool connected = state.range(0) == 1;
  const Path folder = years_of_use(10);
  const auto zone = fixed_zone(std::chrono::hours(1));
  const auto store = ten_year_store(folder, *zone, connected);
  // The connected folder's one backup of the run is taken before timing.
  if (!apply_operation_now(*store, tick(false))) state.SkipWithError("warm-up failed");
  bool done = true;
  for (auto _ : state) {
    Result<MutationResult> result = apply_operation_now(*store, tick(done));
    if (!result) state.SkipWithError(result.error().c_str());
    done = !done;
    state.PauseTiming();
    benchmark::DoNotOptimize(result);
    // Each private commit leaves a full copy behind; the disk is not to fill up.
    if (!connected) std::filesystem::remove_all(folder / std::string(kBackupRoot));
    state.ResumeTiming();
  }
  state.SetLabel(connected ? "connected" : "private");
}
BENCHMARK(BM_SetTaskEndToEnd)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same request taken apart; each part's mean time is a counter in milliseconds.
void BM_SetTaskParts(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const bool connected = state.range(0) == 1;
  const Path folder = years_of_use(10);
  const auto zone = fixed_zone(std::chrono::hours(1));
  const StoreEnv env{real_file_system(), *zone, system_now_ms};
  Preferences preferences;
  preferences.data_folder = folder.string();
  preferences.real_data = connected;
  BackedUpFolders backed_up;
  if (connected && !back_up_files(env, folder, true, backed_up)) state.SkipWithError("backup");
  std::array<double, 5> totals{};
  bool done = true;
  for (auto _ : state) {
    auto mark = Clock::now();
    const auto lap = [&](double& total) {
      const auto now = Clock::now();
      total += std::chrono::duration<double, std::milli>(now - mark).count();
      mark = now;
    };
    Result<LoadedFolder> scanned = scan_data_folder(env, preferences, {});
    lap(totals[0]);
    Result<Mutation> mutation = begin_mutation(std::move(*scanned));
    Operation operation = tick(done);
    Status ok = apply_kind(*mutation, operation, system_now_ms(), *zone);
    lap(totals[1]);
    if (ok) ok = validate_working_copy(*mutation, *zone);
    lap(totals[2]);
    if (ok) ok = back_up_files(env, folder, connected, backed_up);
    lap(totals[3]);
    if (ok) {
      finish_write_set(*mutation);
      BackedUpFolders done_already = {folder};
      ok = commit_texts(env, {folder, true, done_already}, mutation->working.file_texts,
                        mutation->writes, [&](const std::string& n, const std::string& t) {
                          return check_document_shape(n, t, *zone);
                        });
    }
    lap(totals[4]);
    if (!ok) state.SkipWithError(ok.error().c_str());
    done = !done;
    state.PauseTiming();
    if (!connected) std::filesystem::remove_all(folder / std::string(kBackupRoot));
    state.ResumeTiming();
  }
  const char* names[] = {"scan_ms", "apply_ms", "validate_ms", "backup_ms", "write_ms"};
  for (std::size_t i = 0; i < totals.size(); ++i) {
    state.counters[names[i]] = benchmark::Counter(totals[i], benchmark::Counter::kAvgIterations);
  }
  state.SetLabel(connected ? "connected" : "private");
}
BENCHMARK(BM_SetTaskParts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

// The full backup a private folder gets before every commit, of the ten-year folder.
void BM_FullBackup(benchmark::State& state) {
  const Path folder = years_of_use(10);
  const auto zone = fixed_zone(std::chrono::hours(1));
  const StoreEnv env{real_file_system(), *zone, system_now_ms};
  BackedUpFolders backed_up;
  for (auto _ : state) {
    if (Status backed = back_up_files(env, folder, false, backed_up); !backed) {
      state.SkipWithError(backed.error().c_str());
    }
  }
  state.SetBytesProcessed(state.iterations() * folder_bytes(folder));
  std::filesystem::remove_all(folder / std::string(kBackupRoot));
}
BENCHMARK(BM_FullBackup)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
