// JSON forms of the spaces file and its records: the text reader, the writers, and the readers
// from a change request's buffered content.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/countdown_json.hpp"
#include "records/json/declare.hpp"
#include "records/spaces.hpp"

template <>
struct tolvik::json::Record<tolvik::MainSpace> {
  static constexpr std::string_view name = "MainSpace";
  static constexpr auto fields = std::tuple{
      defaulted("name", &MainSpace::name),
      defaulted("color", &MainSpace::color),
      defaulted("subtasks", &MainSpace::subtasks),
  };
  static MainSpace defaults() { return default_main_space(); }
};

template <>
struct tolvik::json::Record<tolvik::SpaceHabits> {
  static constexpr std::string_view name = "SpaceHabits";
  static constexpr auto fields = std::tuple{
      required("title", &SpaceHabits::title),
      required("logId", &SpaceHabits::log_id),
      required("startDate", &SpaceHabits::start_date),
      defaulted("endDate", &SpaceHabits::end_date),
      required("tasks", &SpaceHabits::tasks),
      defaulted("archivedTasks", &SpaceHabits::archived_tasks),
      defaulted("dayCompleteMin", &SpaceHabits::day_complete_min),
  };
};

template <>
struct tolvik::json::Record<tolvik::Space> {
  static constexpr std::string_view name = "Space";
  static constexpr auto fields = std::tuple{
      required("id", &Space::id),
      required("name", &Space::name),
      required("color", &Space::color),
      required("habits", &Space::habits),
      defaulted("subtasks", &Space::subtasks),
      defaulted("countdowns", &Space::countdowns),
  };
};

template <>
struct tolvik::json::Record<tolvik::SpaceFocus> {
  static constexpr std::string_view name = "SpaceFocus";
  static constexpr auto fields = std::tuple{
      required("space", &SpaceFocus::space),
      optional_defaulted("task", &SpaceFocus::task),
  };
};

template <>
struct tolvik::json::Record<tolvik::SpacesFile> {
  static constexpr std::string_view name = "SpacesFile";
  static constexpr auto fields = std::tuple{
      defaulted("version", &SpacesFile::version),
      defaulted("main", &SpacesFile::main),
      defaulted("spaces", &SpacesFile::spaces),
      defaulted("focus", &SpacesFile::focus),
  };
  static SpacesFile defaults() { return default_spaces_file(); }
};

namespace tolvik {

// The whole text as one SpacesFile, unchecked; messages carry their line and column.
Result<SpacesFile> read_spaces_file_text(std::string_view text);
// read_spaces_file_text, then validate_spaces_file.
Result<SpacesFile> parse_spaces_file_text(std::string_view text);

std::string write_spaces_file_pretty(const SpacesFile& file);
json::Value serialize_spaces_file_value(const SpacesFile& file);

// A "save_spaces" change request's "spaces" member and its records; they decode and check
// nothing else.
Result<SpacesFile> read_spaces_file_from_content(const json::Value& content);
Result<MainSpace> read_main_space_from_content(const json::Value& content);
Result<Space> read_space_from_content(const json::Value& content);
Result<SpaceHabits> read_space_habits_from_content(const json::Value& content);
Result<SpaceFocus> read_space_focus_from_content(const json::Value& content);
// The elements of a buffered sequence, each a Space; nothing is kept when one fails.
Result<std::vector<Space>> read_spaces_from_content(std::span<const json::Value> elements);

// A key's position among the record's keys, or the unknown-field message.
Result<std::size_t> identify_spaces_file_field(std::string_view key);
Result<std::size_t> identify_main_space_field(std::string_view key);
Result<std::size_t> identify_space_field(std::string_view key);
Result<std::size_t> identify_space_habits_field(std::string_view key);
Result<std::size_t> identify_space_focus_field(std::string_view key);

}  // namespace tolvik
