// The feature switches of the preferences: each feature's record, their defaults, their check
// and `feature_enabled`, the answer to whether a feature is active.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/countdown.hpp"
#include "records/result.hpp"

namespace tolvik {

struct RadarConfig {
  bool enabled = true;
  std::vector<std::string> calendars;
  std::vector<std::string> reminder_lists;
  bool include_reminders = true;
  std::uint32_t days_ahead = 60;
  std::uint32_t overdue_days_back = 14;
  std::vector<std::string> keywords;
  bool due_alerts = true;
  std::string alert_time = "09:00";

  bool operator==(const RadarConfig&) const = default;
};

struct HourlyChimeConfig {
  bool enabled = false;
  std::string quiet_start = "22:00";
  std::string quiet_end = "08:00";
  bool sound = true;

  bool operator==(const HourlyChimeConfig&) const = default;
};

struct CheckInsConfig {
  bool enabled = true;
  std::string morning_time = "08:00";
  std::string evening_time = "20:00";

  bool operator==(const CheckInsConfig&) const = default;
};

struct StreakSaverConfig {
  bool enabled = true;
  std::uint32_t minutes_before_bed = 90;

  bool operator==(const StreakSaverConfig&) const = default;
};

struct AutoCycleConfig {
  bool enabled = false;
  std::uint32_t long_break_every = 4;

  bool operator==(const AutoCycleConfig&) const = default;
};

struct FocusShortcutsConfig {
  bool enabled = true;
  std::string on_start;
  std::string on_end;

  bool operator==(const FocusShortcutsConfig&) const = default;
};

struct AwayDetectionConfig {
  bool enabled = true;
  std::uint32_t idle_minutes = 5;

  bool operator==(const AwayDetectionConfig&) const = default;
};

struct MovementNudgesConfig {
  bool enabled = false;
  std::uint32_t interval_minutes = 50;
  std::string active_start = "09:00";
  std::string active_end = "18:00";

  bool operator==(const MovementNudgesConfig&) const = default;
};

struct ExtraCountdownsConfig {
  bool enabled = true;
  std::vector<ExtraCountdown> items;

  bool operator==(const ExtraCountdownsConfig&) const = default;
};

struct Toggle {
  bool enabled = true;

  bool operator==(const Toggle&) const = default;
};

struct Features {
  bool countdown = true;
  bool habits = true;
  bool focus = true;
  bool sleep = true;
  RadarConfig radar;
  Toggle room_before_event;
  HourlyChimeConfig hourly_chime;
  CheckInsConfig check_ins;
  StreakSaverConfig streak_saver;
  AutoCycleConfig auto_cycle;
  FocusShortcutsConfig focus_shortcuts;
  AwayDetectionConfig away_detection;
  MovementNudgesConfig movement_nudges;
  Toggle insights;
  Toggle export_history;
  Toggle command_palette;
  ExtraCountdownsConfig extra_countdowns;

  bool operator==(const Features&) const = default;
};

RadarConfig default_radar_config();
HourlyChimeConfig default_hourly_chime();
CheckInsConfig default_check_ins();
MovementNudgesConfig default_movement_nudges();
Features default_features();

// Exactly the clock times, else "Radar: alert time must be HH:MM".
Status validate_alert_time(std::string_view text);

// Empty, or at most 120 UTF-16 code units without a NUL character; the text is kept as is.
Status validate_shortcut_name(std::string_view text);

// Checks every feature record, switched on or off; trims list names and countdown titles.
Status validate_features(Features& features);

// Whether the feature with this JSON key is active; unknown keys are not.
bool feature_enabled(const Features& features, std::string_view key);

}  // namespace tolvik
