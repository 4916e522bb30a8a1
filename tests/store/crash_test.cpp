// Real processes killed in the middle of commits: what is left on disk must be whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "focus/ledger.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "store/commit.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/mutation.hpp"
#include "store/scan.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::TempFolder;

// Two complete states of a folder; every commit flips each file to the other state.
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

[[noreturn]] void commit_forever(const Path& folder) {
  const auto zone = fixed_zone(std::chrono::hours(0));
  const StoreEnv env{real_file_system(), *zone, system_now_ms};
  const auto first = state(false), second = state(true);
  BackedUpFolders backed_up;
  for (;;) {
    FileTexts read;
    WriteSet writes;
    for (const auto& [name, text] : first) {
      const Result<MaybeBytes> current = read_file_capped(env.fs, folder / name);
      if (!current || !*current) ::_exit(2);
      read[name] = **current;
      writes[name] = **current == text ? second.at(name) : text;
    }
    if (!commit_texts(env, {folder, true, backed_up}, read, writes, nullptr)) ::_exit(3);
  }
}

TEST(CrashSafety, AKilledWriterLeavesEveryFileBeforeOrAfter) {
  TempFolder tmp;
  const auto first = state(false), second = state(true);
  for (const auto& [name, text] : first) testing::write_text(tmp / name, text);
  const auto zone = fixed_zone(std::chrono::hours(0));
  std::mt19937 random(20261102);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(
        kill_while_writing([&] { commit_forever(tmp.path()); }, random, 500, 25'000));
    for (const auto& [name, text] : first) {
      const std::optional<std::string> now = testing::read_text(tmp / name);
      ASSERT_TRUE(now) << name;
      EXPECT_TRUE(*now == text || *now == second.at(name)) << name << " is neither state";
      const Result<ManagedDocument> parsed = parse_managed_document(name, *now, *zone);
      EXPECT_TRUE(parsed) << name << ": " << parsed.error();
    }
    // Temporary files left by the killed writer are not data.
    Preferences preferences;
    preferences.data_folder = tmp.path().string();
    const Result<LoadedFolder> loaded =
        scan_data_folder({real_file_system(), *zone, system_now_ms}, preferences, {});
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(loaded->issues.empty());
    EXPECT_TRUE(loaded->conflicts.empty());
  }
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
  TempFolder tmp;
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
      if (name.starts_with(".")) continue;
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
