// One habit log: the entries done per date (map form) or the dates of whole days (list form).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/result.hpp"

namespace tolvik {

// Joins a task name and a subtask name in a log entry: a space, U+203A, a space.
inline constexpr std::string_view kSubtaskJoiner = " \u203A ";

struct DailyLogFile {
  // Date text to the entries done that day, in the order read.
  using Entries = std::map<std::string, std::vector<std::string>>;
  // Dates on which the whole habit was done; read, never written.
  using Dates = std::vector<std::string>;

  std::variant<Entries, Dates> form;

  bool is_list() const { return std::holds_alternative<Dates>(form); }
  bool operator==(const DailyLogFile&) const = default;
};

// Checks the dates and trims the entries of the map form in place.
Status validate_daily_log(DailyLogFile& log);

}  // namespace tolvik
