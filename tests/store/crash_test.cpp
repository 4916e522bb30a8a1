// Real processes killed in the middle of commits: what is left on disk must be whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "platform/posix/posix_file_system.hpp"
#include "store/commit.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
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
  std::uniform_int_distribution<int> delay_us(500, 25'000);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) commit_forever(tmp.path());
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);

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

}  // namespace
}  // namespace tolvik
