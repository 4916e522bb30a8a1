// SpacesFile: the main space, the further spaces with their checklists, and the focus map;
// their defaults and `validate_spaces_file`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/countdown.hpp"
#include "records/result.hpp"

namespace tolvik {

// Task name to its subtasks, in order.
using SubtaskMap = std::map<std::string, std::vector<std::string>>;

struct MainSpace {
  std::string name = "Personal";
  std::string color = "#58a6ff";
  SubtaskMap subtasks;

  bool operator==(const MainSpace&) const = default;
};

struct SpaceHabits {
  std::string title;
  std::string log_id;
  std::string start_date;
  std::string end_date;  // empty: the checklist has no end
  std::vector<std::string> tasks;
  std::vector<std::string> archived_tasks;
  std::uint32_t day_complete_min = 1;

  bool operator==(const SpaceHabits&) const = default;
};

struct Space {
  std::string id;
  std::string name;
  std::string color;
  SpaceHabits habits;
  SubtaskMap subtasks;
  std::vector<ExtraCountdown> countdowns;

  bool operator==(const Space&) const = default;
};

// The space (and task) a focus timer was started for.
struct SpaceFocus {
  std::string space;
  std::optional<std::string> task;

  bool operator==(const SpaceFocus&) const = default;
};

struct SpacesFile {
  std::uint32_t version = 1;
  MainSpace main;
  std::vector<Space> spaces;
  std::map<std::string, SpaceFocus> focus;  // keyed by the timer's start instant in decimal

  bool operator==(const SpacesFile&) const = default;
};

inline constexpr std::size_t kMaxSpaces = 12;

MainSpace default_main_space();
SpacesFile default_spaces_file();

// Rebuilds the map under trimmed names; on failure the map is left empty.
Status validate_subtasks(SubtaskMap& subtasks);

// Every rule of the spaces file in its fixed order; trims names and rebuilds subtask maps in place.
Status validate_spaces_file(SpacesFile& file);

}  // namespace tolvik
