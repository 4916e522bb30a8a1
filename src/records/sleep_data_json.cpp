/*
 * Binds the sleep file's JSON declarations to the generic reader and writers; only the text reader
 * also runs validate_sleep_data on the decoded record.
 */
#include "records/sleep_data_json.hpp"

namespace tolvik {

Result<SleepData> parse_sleep_data_text(std::string_view text) {
  return json::from_text_checked<SleepData>(text, validate_sleep_data);
}

std::string write_sleep_data_pretty(const SleepData& data) {
  return json::to_pretty(data);
}

json::Value serialize_sleep_data_value(const SleepData& data) {
  return json::to_value(data);
}
json::Value serialize_sleep_plan_value(const SleepPlan& plan) {
  return json::to_value(plan);
}

}  // namespace tolvik
