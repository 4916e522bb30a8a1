/*
 * Builds a benchmark data folder on the real disk that imitates years of daily use. bench_folder
 * empties a named folder beside the running executable, and years_of_use fills it: each record
 * becomes text through document_text and is written by write_file, with the settings built first
 * because the main habit log takes its tasks from them. Spaces and the focus ledger are checked
 * before writing, so a bad record stops the build with an exception. connected_store then opens a
 * DataStore on the finished folder.
 */
#include "years_of_use.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "focus/ledger.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/paths.hpp"
#include "store/scan.hpp"

namespace tolvik::bench {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

}  // namespace

DailyLog habit_log(int days, const std::vector<std::string>& tasks) {
  DailyLog log;
  for (int day = 0; day < days; ++day) log[day_text(day)] = tasks;
  return log;
}

std::string day_text(int day) {
  // Day 0 is "2016-01-01" and the count runs through leap days, so day 366 is "2017-01-01".
  return date::format("%Y-%m-%d", date::sys_days(date::year{2016} / 1 / 1) + date::days(day));
}

void write_file(const Path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A stream that failed to open ignores the write and stays failed, so this one check covers both
  // opening and writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Path bench_folder(const std::string& name) {
  const Path folder =
      std::filesystem::canonical("/proc/self/exe").parent_path() / "store-bench" / name;
  // Removing what an earlier run left makes the folder hold only this run's files; these
  // filesystem calls throw on failure.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

FocusData focus_ledger(int days, int sessions_per_day) {
  FocusData focus;
  focus.sessions = FocusSessions{};
  focus.baseline = FocusDays{};
  for (int day = 0; day < days; ++day) {
    for (int i = 0; i < sessions_per_day; ++i) {
      // Sessions start on the hour from 08:00 UTC of their day, one an hour: with 11 a day, day
      // 1's first key is kFirstDay + 86,400,000 + 28,800,000 and its last starts at 18:00. Each
      // ends 1,500,000 ms (25 minutes) after its start, and only even-numbered sessions carry a
      // note.
      const std::int64_t start = kFirstDay + day * kDayMs + (8 + i) * 3'600'000LL;
      focus.sessions->emplace(
          std::to_string(start),
          FocusSession{"focus", 25, 25, start + 1'500'000, day_text(day),
                       i % 2 == 0 ? std::optional<std::string>("Read a chapter") : std::nullopt});
    }
  }
  if (!validate_focus_ledger(focus, 25)) throw std::runtime_error("ledger");
  return focus;
}

Path years_of_use(int years) {
  const Path folder = bench_folder("years-" + std::to_string(years));
  // Every year counts 365 days, so ten years give 3,650 days.
  const int days = years * 365;
  Settings settings = default_settings();
  write_file(folder / "tolvik-settings.json", document_text(settings));
  const std::string main_log = document_text(habit_log(days, settings.habits.tasks));
  write_file(folder / "daily-log-Daily_Tasks.json", main_log);
  // The same text again, under a name shaped like a conflict copy of the first.
  write_file(folder / "daily-log-Daily_Tasks (1).json", main_log);

  SpacesFile spaces = default_spaces_file();
  for (int i = 1; i <= 12; ++i) {
    Space space;
    space.id = "space-" + std::to_string(i);
    space.name = "Space " + std::to_string(i);
    space.color = "#58a6ff";
    space.habits.title = "Habits " + std::to_string(i);
    space.habits.log_id = "Space_" + std::to_string(i);
    space.habits.start_date = "2016-01-01";
    space.habits.tasks = {"Stretch", "Practice scales", "Inbox zero"};
    write_file(folder / daily_log_file_name(space.habits.log_id),
               document_text(habit_log(days, space.habits.tasks)));
    spaces.spaces.push_back(std::move(space));
  }
  if (Status valid = validate_spaces_file(spaces); !valid) throw std::runtime_error(valid.error());
  write_file(folder / "tolvik-spaces.json", document_text(spaces));

  // About 7.5 MiB at ten years: just under the cap.
  const std::string focus = document_text(focus_ledger(days, 11));
  if (focus.size() > kReadCap) throw std::runtime_error("focus file over the cap");
  write_file(folder / "focus-timer.json", focus);

  SleepData sleep;
  for (int day = 0; day < days; ++day) {
    // Wake values cycle through 420 to 449 and bed values through 1380 down to 1351 every 30 days,
    // so neighbouring days differ.
    sleep.wakes[day_text(day)] = 420 + day % 30;
    sleep.beds[day_text(day)] = 1380 - day % 30;
  }
  write_file(folder / "sleep-data.json", document_text(sleep));
  write_file(folder / "sleep-data (Phone).json", document_text(sleep));
  return folder;
}

std::shared_ptr<DataStore> connected_store(const Path& folder, const LocalZone& zone) {
  Preferences preferences;
  preferences.data_folder = folder.string();
  preferences.real_data = true;
  // The private folder sits beside the data folder under store-bench, not inside it.
  return std::make_shared<DataStore>(StoreEnv{real_file_system(), zone, system_now_ms},
                                     folder.parent_path() / "private", std::nullopt, preferences);
}

}  // namespace tolvik::bench
