/*
 * Entry points for the focus file: a text reader that parses and then validates against the local
 * zone, a pretty writer, and value writers for the record and its parts.
 */
#include "records/focus_data_json.hpp"

namespace tolvik {

// Validation runs only on a record that parsed completely.
Result<FocusData> parse_focus_data_text(std::string_view text, const LocalZone& zone) {
  return json::from_text_checked<FocusData>(
      text, [&](FocusData& data) { return validate_focus_data(data, zone); });
}

std::string write_focus_data_pretty(const FocusData& data) {
  return json::to_pretty(data);
}

json::Value serialize_focus_data_value(const FocusData& data) {
  return json::to_value(data);
}
json::Value serialize_timer_state_value(const TimerState& timer) {
  return json::to_value(timer);
}
json::Value serialize_focus_session_value(const FocusSession& session) {
  return json::to_value(session);
}
json::Value serialize_focus_days_value(const FocusDays& days) {
  return json::to_value(days);
}

}  // namespace tolvik
