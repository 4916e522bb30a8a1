// ExtraCountdown: one further countdown, and the check of a list of them.
#pragma once

#include <string>
#include <vector>

#include "records/result.hpp"

namespace tolvik {

struct ExtraCountdown {
  std::string id;
  std::string title;
  std::string start_date;
  std::string end_date;

  bool operator==(const ExtraCountdown&) const = default;
};

inline constexpr std::size_t kMaxExtraCountdowns = 12;

// At most 12 records with unique ids, titles (trimmed in place) and ordered dates.
Status validate_extra_countdowns(std::vector<ExtraCountdown>& countdowns);

}  // namespace tolvik
