// Real processes killed in the middle of commits of several files: once the store has opened
// again, every file is whole and the set is all old or all new.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

#include "focus/ledger.hpp"
#include "platform/posix/app_dirs.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "records/preferences_json.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/mutation.hpp"
#include "store/scan.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

// Two complete states of a folder; every commit flips all four files to the other state.
std::map<std::string, std::string> state(bool second) {
  Settings settings = default_settings();
  FocusData focus;
  focus.sessions = FocusSessions{};
  SleepData sleep;
  DailyLog log;
  if (second) {
    settings.habits.tasks = {"Read", "Walk"};
    focus.sessions->emplace("1793613600000",
                            FocusSession{"focus", 25, 25, 1793615100000, "2026-11-02", "Read"});
    focus.days["2026-11-02"] = {1, 25};
    focus.baseline = FocusDays{};
    sleep.wakes["2026-11-02"] = 420;
    log["2026-11-02"] = {"Read"};
  }
  // Large enough that a write takes more than one system call now and then.
  for (int day = 0; day < 365; ++day) {
    const date::sys_days when = date::sys_days(date::year{2025} / 1 / 1) + date::days(day);
    log[date::format("%Y-%m-%d", when)] = {"Read a chapter", second ? "Take a walk" : "Sketch"};
  }
  return {{"tolvik-settings.json", document_text(settings)},
          {"focus-timer.json", document_text(focus)},
          {"sleep-data.json", document_text(sleep)},
          {"daily-log-Daily_Tasks.json", document_text(log)}};
}

// Runs the writer in a child process and kills it after a random delay.
void kill_while_writing(const std::function<void()>& writer, std::mt19937& random, int min_us,
                        int max_us) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    writer();
    ::_exit(4);
  }
  ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(min_us, max_us)(random)));
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);
}

// A connected folder in a test home, and the store opened on it as the program opens it.
struct CrashFixture {
  testing::TestHome home;
  Path app_dir = *app_data_directory();
  Path drive = home.home() / "Drive";
  std::unique_ptr<LocalZone> zone = fixed_zone(std::chrono::hours(0));

  CrashFixture() {
    std::filesystem::create_directories(app_dir);
    std::filesystem::create_directories(drive);
    Preferences preferences;
    preferences.data_folder = drive.string();
    preferences.real_data = true;
    preferences.setup_done = true;
    testing::write_text(app_dir / "preferences.json", json::to_pretty(preferences));
    for (const auto& [name, text] : state(false)) testing::write_text(drive / name, text);
  }
  Result<std::shared_ptr<DataStore>> open() {
    return open_store(app_dir / ".dev-data", app_dir / "preferences.json",
                      {real_file_system(), *zone, system_now_ms});
  }
};

// Tells the parent through `ready` once the store is open, then commits until it is killed.
[[noreturn]] void commit_forever(CrashFixture& f, int ready) {
  Result<std::shared_ptr<DataStore>> store = f.open();
  if (!store || ::write(ready, "1", 1) != 1) ::_exit(2);
  const auto first = state(false), second = state(true);
  for (;;) {
    Result<StoreGuard> guard = lock_store(**store);
    if (!guard) ::_exit(3);
    const Preferences preferences = (*guard)->preferences;
    FileTexts read;
    WriteSet writes;
    for (const auto& [name, text] : first) {
      const Result<MaybeBytes> current = read_file_capped(real_file_system(), f.drive / name);
      if (!current || !*current) ::_exit(4);
      read[name] = **current;
      writes[name] = **current == text ? second.at(name) : text;
    }
    if (!commit_files((*store)->env(), **guard, preferences, read, writes)) ::_exit(5);
  }
}

// Rounds by default; TOLVIK_CRASH_SECONDS runs rounds for that long instead (the full test run).
struct Budget {
  int rounds = 25;
  std::chrono::seconds seconds{0};
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  Budget() {
    if (const char* value = std::getenv("TOLVIK_CRASH_SECONDS")) {
      seconds = std::chrono::seconds(std::atoi(value));
    }
  }
  bool more(int round) const {
    if (seconds.count() > 0) return std::chrono::steady_clock::now() - start < seconds;
    return round < rounds;
  }
};

TEST(CrashSafety, AKilledCommitOfSeveralFilesIsAllOldOrAllNewAfterTheNextOpen) {
  CrashFixture f;
  const auto first = state(false), second = state(true);
  std::mt19937 random(20261102);
  // A commit of four files takes some 14 flushes: tens of milliseconds on a busy disk.
  std::uniform_int_distribution<int> delay_us(0, 150'000);
  const Budget budget;
  int round = 0, rolled_back = 0, new_sets = 0;
  for (; budget.more(round); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) commit_forever(f, ready[1]);
    ::close(ready[1]);
    char byte = 0;
    const bool opened = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ASSERT_TRUE(opened) << "the writer could not open the store";
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);

    Result<std::shared_ptr<DataStore>> store = f.open();
    ASSERT_TRUE(store) << store.error();
    std::size_t old_files = 0, new_files = 0;
    for (const auto& [name, text] : first) {
      const std::optional<std::string> now = testing::read_text(f.drive / name);
      ASSERT_TRUE(now) << name;
      old_files += *now == text ? 1 : 0;
      new_files += *now == second.at(name) ? 1 : 0;
    }
    ASSERT_TRUE(old_files == first.size() || new_files == first.size())
        << old_files << " old and " << new_files << " new of " << first.size() << " files";
    new_sets += new_files == first.size() ? 1 : 0;
    const Result<Snapshot> snapshot = load_folder(**store);
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_TRUE(snapshot->conflicts.empty());
    for (const DataIssue& issue : snapshot->issues) {
      ASSERT_EQ(issue.file, "runtime:commit") << issue.message;
      ++rolled_back;
    }
  }
  std::cout << "crash rounds: " << round << ", rolled back at the next open: " << rolled_back
            << ", ending new: " << new_sets << "\n";
}

// Renames a task back and forth: every request rewrites the settings, the spaces file, the focus
// file and two logs in one commit.
[[noreturn]] void mutate_forever(const Path& folder) {
  const auto zone = fixed_zone(std::chrono::hours(0));
  Preferences preferences;
  preferences.data_folder = folder.string();
  preferences.real_data = true;
  DataStore store(StoreEnv{real_file_system(), *zone, system_now_ms}, folder / "private",
                  std::nullopt, preferences);
  for (bool forth = true;; forth = !forth) {
    const char* from = forth ? "Read" : "Write";
    const char* to = forth ? "Write" : "Read";
    const auto result = apply_operation_now(store, RenameTask{from, to, std::nullopt});
    // A kill between two replacements leaves the other name; the next request takes that.
    if (!result && result.error() != "Unknown active task") ::_exit(3);
  }
}

TEST(CrashSafety, AKilledMutateLeavesEveryFileWhole) {
  testing::TempFolder tmp;
  Settings settings = default_settings();
  settings.habits.tasks = {"Read", "Walk"};
  settings.habits.focus_thresholds = {{"Read", 30}};
  SpacesFile spaces = default_spaces_file();
  spaces.main.subtasks = {{"Read", {"Notes"}}};
  const auto zone = fixed_zone(std::chrono::hours(0));
  FocusData focus;
  focus.sessions = FocusSessions{};
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t start = 1'700'000'000'000 + i * 3'600'000LL;
    focus.sessions->emplace(std::to_string(start),
                            FocusSession{"focus", 25, 25, start + 1'500'000,
                                         *format_day(start + 1'500'000, *zone), "Read"});
  }
  ASSERT_TRUE(validate_focus_ledger(focus, 25));
  testing::write_text(tmp / "tolvik-settings.json", document_text(settings));
  testing::write_text(tmp / "tolvik-spaces.json", document_text(spaces));
  testing::write_text(tmp / "focus-timer.json", document_text(focus));
  testing::write_text(tmp / "sleep-data.json", document_text(SleepData{}));
  DailyLog log;
  for (int day = 0; day < 365; ++day) {
    const date::sys_days when = date::sys_days(date::year{2025} / 1 / 1) + date::days(day);
    log[date::format("%Y-%m-%d", when)] = {"Read", "Read › Notes", "Walk"};
  }
  testing::write_text(tmp / "daily-log-Daily_Tasks.json", document_text(log));
  testing::write_text(tmp / "daily-log-Old.json", document_text(log));

  std::mt19937 random(20261213);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(
        kill_while_writing([&] { mutate_forever(tmp.path()); }, random, 2'000, 60'000));
    for (const auto& name : testing::folder_names(tmp.path())) {
      // The writer keeps its own folders (its commit intents) beside the files.
      if (name.starts_with(".") || std::filesystem::is_directory(tmp / name)) continue;
      const Result<ManagedDocument> parsed =
          parse_managed_document(name, *testing::read_text(tmp / name), *zone);
      EXPECT_TRUE(parsed) << name << ": " << parsed.error();
    }
    Preferences preferences;
    preferences.data_folder = tmp.path().string();
    const Result<LoadedFolder> loaded =
        scan_data_folder({real_file_system(), *zone, system_now_ms}, preferences, {});
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(loaded->issues.empty());
  }
}

}  // namespace
}  // namespace tolvik
