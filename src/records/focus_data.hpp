// The focus timer file: the running timer, per-day totals, the session ledger and the legacy
// baseline, with the check every focus file passes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "records/local_zone.hpp"
#include "records/result.hpp"

namespace tolvik {

struct TimerState {
  std::string type;
  std::uint32_t minutes = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::optional<std::string> task;

  bool operator==(const TimerState&) const = default;
};

struct FocusDay {
  std::uint32_t count = 0;
  std::uint32_t minutes = 0;

  bool operator==(const FocusDay&) const = default;
};

struct FocusSession {
  std::string type;
  std::uint32_t minutes = 0;
  std::uint32_t credited_minutes = 0;
  std::int64_t end = 0;
  std::string date;
  std::optional<std::string> task;

  bool operator==(const FocusSession&) const = default;
};

// Keyed by date text; std::string orders by bytes, as the file does.
using FocusDays = std::map<std::string, FocusDay>;
// Keyed by the session's start instant in decimal.
using FocusSessions = std::map<std::string, FocusSession>;

struct FocusData {
  std::optional<TimerState> state;
  FocusDays days;
  // Absent in a legacy file that predates the ledger.
  std::optional<FocusSessions> sessions;
  std::optional<FocusDays> baseline;

  bool operator==(const FocusData&) const = default;
};

// Checks a focus record; trims task names in place and changes nothing else.
Status validate_focus_data(FocusData& data, const LocalZone& zone);

}  // namespace tolvik
