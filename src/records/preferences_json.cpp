/*
 * Thin wrappers over the generic JSON helpers for Preferences; of the three, only the text reader
 * runs validate_preferences after decoding.
 */
#include "records/preferences_json.hpp"

namespace tolvik {

Result<Preferences> parse_preferences_text(std::string_view text) {
  return json::from_text_checked<Preferences>(text, validate_preferences);
}

Result<Preferences> read_preferences_from_value(const json::Value& value) {
  return json::from_value<Preferences>(value);
}

std::string write_preferences_pretty(const Preferences& preferences) {
  return json::to_pretty(preferences);
}

}  // namespace tolvik
