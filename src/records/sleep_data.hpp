// The sleep file: wake and bed times logged per date and the gradual sleep plan.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "records/result.hpp"

namespace tolvik {

struct SleepPlan {
  std::string start;
  std::uint32_t wake = 0;
  std::uint32_t bed = 0;

  bool operator==(const SleepPlan&) const = default;
};

// Minutes after local midnight, keyed by date text.
using MinutesByDate = std::map<std::string, std::uint32_t>;

struct SleepData {
  MinutesByDate wakes;
  MinutesByDate beds;
  std::optional<SleepPlan> plan;

  bool operator==(const SleepData&) const = default;
};

Status validate_sleep_data(const SleepData& data);

}  // namespace tolvik
