// JSON forms of ExtraCountdown and its readers from a change request's buffered content.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "records/countdown.hpp"
#include "records/json/declare.hpp"

// Describes ExtraCountdown to the JSON layer: a record name and four required fields, each mapping
// a camelCase key to a member. Unlike Credentials, it does not mark unknown keys to be skipped.
template <>
struct tolvik::json::Record<tolvik::ExtraCountdown> {
  static constexpr std::string_view name = "ExtraCountdown";
  static constexpr auto fields = std::tuple{
      required("id", &ExtraCountdown::id),
      required("title", &ExtraCountdown::title),
      required("startDate", &ExtraCountdown::start_date),
      required("endDate", &ExtraCountdown::end_date),
  };
};

namespace tolvik {

// Defined in countdown_json.cpp on top of the Record description above.
Result<ExtraCountdown> read_extra_countdown_from_content(const json::Value& element);
Result<std::vector<ExtraCountdown>> read_extra_countdowns_from_content(
    std::span<const json::Value> elements);
Result<std::size_t> identify_extra_countdown_field(std::string_view key);

}  // namespace tolvik
