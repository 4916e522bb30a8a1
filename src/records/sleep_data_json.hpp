// JSON forms of the sleep file: its declarations, text reader and writers.
#pragma once

#include <string>
#include <string_view>

#include "records/json/declare.hpp"
#include "records/sleep_data.hpp"

template <>
struct tolvik::json::Record<tolvik::SleepPlan> {
  static constexpr std::string_view name = "SleepPlan";
  static constexpr auto fields = std::tuple{
      required("start", &SleepPlan::start),
      required("wake", &SleepPlan::wake),
      required("bed", &SleepPlan::bed),
  };
};

template <>
struct tolvik::json::Record<tolvik::SleepData> {
  static constexpr std::string_view name = "SleepData";
  static constexpr auto fields = std::tuple{
      required("wakes", &SleepData::wakes),
      required("beds", &SleepData::beds),
      optional("plan", &SleepData::plan).written_as_null(),
  };
};

namespace tolvik {

// Reads "sleep-data.json" and checks it with `validate_sleep_data`.
Result<SleepData> parse_sleep_data_text(std::string_view text);

std::string write_sleep_data_pretty(const SleepData& data);

json::Value serialize_sleep_data_value(const SleepData& data);
json::Value serialize_sleep_plan_value(const SleepPlan& plan);

}  // namespace tolvik
