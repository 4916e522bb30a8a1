// JSON forms of the focus timer file: its declarations, text reader and writers.
#pragma once

#include <string>
#include <string_view>

#include "records/focus_data.hpp"
#include "records/json/declare.hpp"

// Every timer key except task is required; an absent task is left out when written, since it has
// no written_as_null.
template <>
struct tolvik::json::Record<tolvik::TimerState> {
  static constexpr std::string_view name = "TimerState";
  static constexpr auto fields = std::tuple{
      required("type", &TimerState::type),
      required("minutes", &TimerState::minutes),
      required("start", &TimerState::start),
      required("end", &TimerState::end),
      optional("task", &TimerState::task),
  };
};

template <>
struct tolvik::json::Record<tolvik::FocusDay> {
  static constexpr std::string_view name = "FocusDay";
  static constexpr auto fields = std::tuple{
      required("count", &FocusDay::count),
      required("minutes", &FocusDay::minutes),
  };
};

// No member has a default, so a session missing any of its five required keys fails, and the
// message names the first missing one in declaration order.
template <>
struct tolvik::json::Record<tolvik::FocusSession> {
  static constexpr std::string_view name = "FocusSession";
  static constexpr auto fields = std::tuple{
      required("type", &FocusSession::type),
      required("minutes", &FocusSession::minutes),
      required("creditedMinutes", &FocusSession::credited_minutes),
      required("end", &FocusSession::end),
      required("date", &FocusSession::date),
      optional("task", &FocusSession::task),
  };
};

template <>
struct tolvik::json::Record<tolvik::FocusData> {
  static constexpr std::string_view name = "FocusData";
  // An absent state is still written, as null, so that key is always present; absent sessions and
  // baseline are left out; days is required and has no default.
  static constexpr auto fields = std::tuple{
      optional("state", &FocusData::state).written_as_null(),
      required("days", &FocusData::days),
      optional("sessions", &FocusData::sessions),
      optional("baseline", &FocusData::baseline),
  };
};

namespace tolvik {

// Reads "focus-timer.json" and checks it with `validate_focus_data`.
Result<FocusData> parse_focus_data_text(std::string_view text, const LocalZone& zone);

std::string write_focus_data_pretty(const FocusData& data);

// The object members come out sorted by key, unlike the declaration order of the pretty text.
json::Value serialize_focus_data_value(const FocusData& data);
json::Value serialize_timer_state_value(const TimerState& timer);
json::Value serialize_focus_session_value(const FocusSession& session);
json::Value serialize_focus_days_value(const FocusDays& days);

}  // namespace tolvik
