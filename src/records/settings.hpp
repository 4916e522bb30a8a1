// Settings: the shared settings file and its groups, their defaults and `validate_settings`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/result.hpp"

namespace tolvik {

struct CountdownSettings {
  std::string start_date = "2026-10-01";
  std::string end_date = "2027-07-01";
  std::string title = "Community Garden Opening";

  bool operator==(const CountdownSettings&) const = default;
};

struct HabitSettings {
  std::string start_date = "2026-11-01";
  std::string end_date;  // empty: the checklist has no end
  std::string title = "Daily Tasks";
  std::string log_id = "Daily_Tasks";
  std::vector<std::string> tasks = {"Read a chapter", "Sketch a scene", "Take a walk",
                                    "Water the plants"};
  std::vector<std::string> archived_tasks;
  std::uint32_t day_complete_min = 1;
  std::map<std::string, std::uint32_t> focus_thresholds;

  bool operator==(const HabitSettings&) const = default;
};

struct FocusSettings {
  std::string title = "Focus";
  std::vector<std::uint32_t> focus_options = {25, 50};
  std::vector<std::uint32_t> break_options = {5, 10};
  std::vector<std::uint32_t> long_break_options = {15, 30};
  std::uint32_t block_minutes = 25;
  bool alerts = true;

  bool operator==(const FocusSettings&) const = default;
};

struct SleepSettings {
  std::string title = "Time";
  double awake_hours = 16.0;
  double sleep_hours = 8.0;
  std::string target_wake = "08:00";
  std::string target_bed;  // empty: wake target minus sleep hours
  std::uint32_t step_minutes = 15;
  std::uint64_t average_days = 7;
  bool bedtime_alerts = true;
  std::uint32_t routine_minutes = 120;
  std::uint32_t no_phone_minutes = 60;

  bool operator==(const SleepSettings&) const = default;
};

struct Appearance {
  std::string background = "#0d1117";
  std::string text = "#ffffff";
  std::string green = "#39d353";
  std::string blue = "#58a6ff";
  std::string red = "#ff5c5c";
  std::string orange = "#ff9f43";
  std::string yellow = "#f2cc60";
  double empty_opacity = 0.05;
  double min_done_opacity = 0.3;
  double future_opacity = 0.12;
  std::uint32_t rows = 7;
  double cell_size = 10.0;
  double gap = 2.0;
  double radius = 2.0;

  bool operator==(const Appearance&) const = default;
};

struct Settings {
  std::uint32_t schema_version = 1;
  CountdownSettings countdown;
  HabitSettings habits;
  FocusSettings focus;
  SleepSettings sleep;
  Appearance appearance;

  bool operator==(const Settings&) const = default;
};

CountdownSettings default_countdown_settings();
HabitSettings default_habit_settings();
FocusSettings default_focus_settings();
SleepSettings default_sleep_settings();
Appearance default_appearance();
Settings default_settings();

// A daily log's identifier: non-empty ASCII letters, digits and "_" (no length limit here).
bool is_log_id(std::string_view text);

// The sleep group's rules; trims the title in place.
Status validate_sleep_settings(SleepSettings& sleep);
// The appearance group's rules.
Status validate_appearance(const Appearance& appearance);
// Every rule of the settings file in its fixed order; trims names and rebuilds the
// focus thresholds in place.
Status validate_settings(Settings& settings);

}  // namespace tolvik
