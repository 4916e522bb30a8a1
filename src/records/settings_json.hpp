// JSON forms of the settings file and its groups: the text readers, the writers, and the
// readers from a change request's buffered content.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/json/declare.hpp"
#include "records/settings.hpp"

// Keys are camelCase ("startDate") over snake_case members, and all three are declared defaulted,
// unlike the required keys of the operation records.
template <>
struct tolvik::json::Record<tolvik::CountdownSettings> {
  // Operation's records use a "variant Operation::" label instead; the settings groups use the
  // bare type name.
  static constexpr std::string_view name = "CountdownSettings";
  static constexpr auto fields = std::tuple{
      defaulted("startDate", &CountdownSettings::start_date),
      defaulted("endDate", &CountdownSettings::end_date),
      defaulted("title", &CountdownSettings::title),
  };
  // Since default_countdown_settings returns {}, these are the member initialisers, e.g. title
  // "Community Garden Opening".
  static CountdownSettings defaults() { return default_countdown_settings(); }
};

template <>
struct tolvik::json::Record<tolvik::HabitSettings> {
  static constexpr std::string_view name = "HabitSettings";
  // This order fixes the positions identify_habit_settings_field returns: "logId" is 3 and
  // "focusThresholds" is 7.
  static constexpr auto fields = std::tuple{
      defaulted("startDate", &HabitSettings::start_date),
      defaulted("endDate", &HabitSettings::end_date),
      defaulted("title", &HabitSettings::title),
      defaulted("logId", &HabitSettings::log_id),
      defaulted("tasks", &HabitSettings::tasks),
      defaulted("archivedTasks", &HabitSettings::archived_tasks),
      defaulted("dayCompleteMin", &HabitSettings::day_complete_min),
      defaulted("focusThresholds", &HabitSettings::focus_thresholds),
  };
  // Four tasks, an empty end date and a completion minimum of 1, which together pass
  // validate_habit_settings' count check.
  static HabitSettings defaults() { return default_habit_settings(); }
};

template <>
struct tolvik::json::Record<tolvik::FocusSettings> {
  static constexpr std::string_view name = "FocusSettings";
  // Positions for identify_focus_settings_field run from "title" 0 to "alerts" 5, with
  // "blockMinutes" at 4.
  static constexpr auto fields = std::tuple{
      defaulted("title", &FocusSettings::title),
      defaulted("focusOptions", &FocusSettings::focus_options),
      defaulted("breakOptions", &FocusSettings::break_options),
      defaulted("longBreakOptions", &FocusSettings::long_break_options),
      defaulted("blockMinutes", &FocusSettings::block_minutes),
      defaulted("alerts", &FocusSettings::alerts),
  };
  // Defaults of 25 and 50 focus minutes with block_minutes 25; each preset list is non-empty, as
  // validate_presets requires.
  static FocusSettings defaults() { return default_focus_settings(); }
};

template <>
struct tolvik::json::Record<tolvik::SleepSettings> {
  static constexpr std::string_view name = "SleepSettings";
  // Positions run from "title" 0 to "noPhoneMinutes" 9; "averageDays", at 6, is the only 64-bit
  // member.
  static constexpr auto fields = std::tuple{
      defaulted("title", &SleepSettings::title),
      defaulted("awakeHours", &SleepSettings::awake_hours),
      defaulted("sleepHours", &SleepSettings::sleep_hours),
      defaulted("targetWake", &SleepSettings::target_wake),
      defaulted("targetBed", &SleepSettings::target_bed),
      defaulted("stepMinutes", &SleepSettings::step_minutes),
      // A day count; its messages name it apart from the other unsigned numbers.
      defaulted("averageDays", &SleepSettings::average_days).with_type_word("usize"),
      defaulted("bedtimeAlerts", &SleepSettings::bedtime_alerts),
      defaulted("routineMinutes", &SleepSettings::routine_minutes),
      defaulted("noPhoneMinutes", &SleepSettings::no_phone_minutes),
  };
  // Defaults of 16 awake and 8 sleep hours, wake "08:00" and an empty bed target, all inside
  // validate_sleep_settings' ranges.
  static SleepSettings defaults() { return default_sleep_settings(); }
};

template <>
struct tolvik::json::Record<tolvik::Appearance> {
  static constexpr std::string_view name = "Appearance";
  // Seven colour strings come first, then numbers; "rows" sits at position 10, and
  // validate_appearance accepts only 7 for it.
  static constexpr auto fields = std::tuple{
      defaulted("background", &Appearance::background),
      defaulted("text", &Appearance::text),
      defaulted("green", &Appearance::green),
      defaulted("blue", &Appearance::blue),
      defaulted("red", &Appearance::red),
      defaulted("orange", &Appearance::orange),
      defaulted("yellow", &Appearance::yellow),
      defaulted("emptyOpacity", &Appearance::empty_opacity),
      defaulted("minDoneOpacity", &Appearance::min_done_opacity),
      defaulted("futureOpacity", &Appearance::future_opacity),
      defaulted("rows", &Appearance::rows),
      defaulted("cellSize", &Appearance::cell_size),
      defaulted("gap", &Appearance::gap),
      defaulted("radius", &Appearance::radius),
  };
  // Defaults: cell size 10, gap and radius 2, and opacities between 0.05 and 0.3.
  static Appearance defaults() { return default_appearance(); }
};

template <>
struct tolvik::json::Record<tolvik::Settings> {
  static constexpr std::string_view name = "Settings";
  // Positions run 0 to 5, from "schemaVersion" to "appearance"; the default schema version 1 is
  // the only one validate_settings accepts.
  static constexpr auto fields = std::tuple{
      defaulted("schemaVersion", &Settings::schema_version),
      defaulted("countdown", &Settings::countdown),
      defaulted("habits", &Settings::habits),
      defaulted("focus", &Settings::focus),
      defaulted("sleep", &Settings::sleep),
      defaulted("appearance", &Settings::appearance),
  };
  // default_settings returns {}, so each group takes its own initialisers and the schema version
  // is 1.
  static Settings defaults() { return default_settings(); }
};

namespace tolvik {

// The whole text as one Settings, unchecked; messages carry their line and column.
Result<Settings> read_settings_text(std::string_view text);
// read_settings_text, then validate_settings.
Result<Settings> parse_settings_text(std::string_view text);

std::string write_settings_pretty(const Settings& settings);
// A json::Value tree rather than text.
json::Value serialize_settings_value(const Settings& settings);

// A change request's "settings" member and its groups; they decode and check nothing else.
Result<Settings> read_settings_from_content(const json::Value& content);
// Each group decodes alone through its Record specialisation above.
Result<CountdownSettings> read_countdown_settings_from_content(const json::Value& content);
Result<HabitSettings> read_habit_settings_from_content(const json::Value& content);
Result<FocusSettings> read_focus_settings_from_content(const json::Value& content);
Result<SleepSettings> read_sleep_settings_from_content(const json::Value& content);
Result<Appearance> read_appearance_from_content(const json::Value& content);

// A key's position among the record's keys, or the unknown-field message.
Result<std::size_t> identify_settings_field(std::string_view key);
// E.g. identify_sleep_settings_field("averageDays") gives 6 and
// identify_countdown_settings_field("title") gives 2.
Result<std::size_t> identify_countdown_settings_field(std::string_view key);
Result<std::size_t> identify_habit_settings_field(std::string_view key);
Result<std::size_t> identify_focus_settings_field(std::string_view key);
Result<std::size_t> identify_sleep_settings_field(std::string_view key);
Result<std::size_t> identify_appearance_field(std::string_view key);

}  // namespace tolvik
