// JSON forms of the feature switches and each feature's record, as they travel inside the
// preferences.
#pragma once

#include <string_view>

#include "records/countdown_json.hpp"
#include "records/features.hpp"
#include "records/json/declare.hpp"

// Every radar key is defaulted, and because the record also has defaults(), reading starts from
// default_radar_config() and a missing key keeps that value. So {"enabled": false} changes only
// enabled.
template <>
struct tolvik::json::Record<tolvik::RadarConfig> {
  static constexpr std::string_view name = "RadarConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &RadarConfig::enabled),
      defaulted("calendars", &RadarConfig::calendars),
      defaulted("reminderLists", &RadarConfig::reminder_lists),
      defaulted("includeReminders", &RadarConfig::include_reminders),
      defaulted("daysAhead", &RadarConfig::days_ahead),
      defaulted("overdueDaysBack", &RadarConfig::overdue_days_back),
      defaulted("keywords", &RadarConfig::keywords),
      defaulted("dueAlerts", &RadarConfig::due_alerts),
      defaulted("alertTime", &RadarConfig::alert_time),
  };
  // base<RadarConfig>() returns this value, so it decides what missing keys and a short array form
  // hold, not the member initializers, and first_missing never reports a radar key.
  static RadarConfig defaults() { return default_radar_config(); }
};

template <>
struct tolvik::json::Record<tolvik::HourlyChimeConfig> {
  static constexpr std::string_view name = "HourlyChimeConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &HourlyChimeConfig::enabled),
      defaulted("quietStart", &HourlyChimeConfig::quiet_start),
      defaulted("quietEnd", &HourlyChimeConfig::quiet_end),
      defaulted("sound", &HourlyChimeConfig::sound),
  };
  // As with the radar, a missing chime key takes the value default_hourly_chime() gives, not the
  // struct's initializer.
  static HourlyChimeConfig defaults() { return default_hourly_chime(); }
};

template <>
struct tolvik::json::Record<tolvik::CheckInsConfig> {
  static constexpr std::string_view name = "CheckInsConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &CheckInsConfig::enabled),
      defaulted("morningTime", &CheckInsConfig::morning_time),
      defaulted("eveningTime", &CheckInsConfig::evening_time),
  };
  // Missing check-in keys take their values from default_check_ins().
  static CheckInsConfig defaults() { return default_check_ins(); }
};

// With no defaults() here, reading starts from StreakSaverConfig{}, so both {} and the array form
// [] read as enabled true with 90 minutes.
template <>
struct tolvik::json::Record<tolvik::StreakSaverConfig> {
  static constexpr std::string_view name = "StreakSaverConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &StreakSaverConfig::enabled),
      defaulted("minutesBeforeBed", &StreakSaverConfig::minutes_before_bed),
  };
};

// Missing keys keep the initializers: enabled false, a long break every 4.
template <>
struct tolvik::json::Record<tolvik::AutoCycleConfig> {
  static constexpr std::string_view name = "AutoCycleConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &AutoCycleConfig::enabled),
      defaulted("longBreakEvery", &AutoCycleConfig::long_break_every),
  };
};

// Missing shortcut names stay empty strings.
template <>
struct tolvik::json::Record<tolvik::FocusShortcutsConfig> {
  static constexpr std::string_view name = "FocusShortcutsConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &FocusShortcutsConfig::enabled),
      defaulted("onStart", &FocusShortcutsConfig::on_start),
      defaulted("onEnd", &FocusShortcutsConfig::on_end),
  };
};

template <>
struct tolvik::json::Record<tolvik::AwayDetectionConfig> {
  static constexpr std::string_view name = "AwayDetectionConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &AwayDetectionConfig::enabled),
      defaulted("idleMinutes", &AwayDetectionConfig::idle_minutes),
  };
};

template <>
struct tolvik::json::Record<tolvik::MovementNudgesConfig> {
  static constexpr std::string_view name = "MovementNudgesConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &MovementNudgesConfig::enabled),
      defaulted("intervalMinutes", &MovementNudgesConfig::interval_minutes),
      defaulted("activeStart", &MovementNudgesConfig::active_start),
      defaulted("activeEnd", &MovementNudgesConfig::active_end),
  };
  // A missing nudge key takes the value default_movement_nudges() gives.
  static MovementNudgesConfig defaults() { return default_movement_nudges(); }
};

// Without items the list is empty; each item is read through ExtraCountdown's own record.
template <>
struct tolvik::json::Record<tolvik::ExtraCountdownsConfig> {
  static constexpr std::string_view name = "ExtraCountdownsConfig";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &ExtraCountdownsConfig::enabled),
      defaulted("items", &ExtraCountdownsConfig::items),
  };
};

// A single defaulted key, shared by four features: [], {} and a missing key all read as enabled
// true, and [false] reads as false.
template <>
struct tolvik::json::Record<tolvik::Toggle> {
  static constexpr std::string_view name = "Toggle";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &Toggle::enabled),
  };
};

template <>
struct tolvik::json::Record<tolvik::Features> {
  static constexpr std::string_view name = "Features";
  // Declaration order is the key order that to_compact and to_pretty write and the position order
  // of the array form; to_value sorts the keys instead.
  static constexpr auto fields = std::tuple{
      defaulted("countdown", &Features::countdown),
      defaulted("habits", &Features::habits),
      defaulted("focus", &Features::focus),
      defaulted("sleep", &Features::sleep),
      defaulted("radar", &Features::radar),
      defaulted("roomBeforeEvent", &Features::room_before_event),
      defaulted("hourlyChime", &Features::hourly_chime),
      defaulted("checkIns", &Features::check_ins),
      defaulted("streakSaver", &Features::streak_saver),
      defaulted("autoCycle", &Features::auto_cycle),
      defaulted("focusShortcuts", &Features::focus_shortcuts),
      defaulted("awayDetection", &Features::away_detection),
      defaulted("movementNudges", &Features::movement_nudges),
      defaulted("insights", &Features::insights),
      defaulted("exportHistory", &Features::export_history),
      defaulted("commandPalette", &Features::command_palette),
      defaulted("extraCountdowns", &Features::extra_countdowns),
  };
  // Missing feature keys take default_features()'s values. A nested record that is present starts
  // from its own base, so "radar": {} reads as default_radar_config(), not as
  // default_features().radar.
  static Features defaults() { return default_features(); }
};
