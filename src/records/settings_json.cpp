/*
 * Binds the generic JSON helpers to the settings file and each of its groups. read_settings_text
 * only decodes. parse_settings_text also runs validate_settings, whose trimming means the returned
 * Settings can differ from the text. The from_content readers and identify_*_field lookups let
 * callers decode one group, or look up one key, at a time.
 */
#include "records/settings_json.hpp"

#include "records/field_lookup.hpp"

namespace tolvik {

Result<Settings> read_settings_text(std::string_view text) {
  return json::from_text<Settings>(text);
}

Result<Settings> parse_settings_text(std::string_view text) {
  return json::from_text_checked<Settings>(text, validate_settings);
}

std::string write_settings_pretty(const Settings& settings) {
  return json::to_pretty(settings);
}

// Builds the value tree, where write_settings_pretty builds text.
json::Value serialize_settings_value(const Settings& settings) {
  return json::to_value(settings);
}

Result<Settings> read_settings_from_content(const json::Value& content) {
  return json::from_content<Settings>(content);
}
Result<CountdownSettings> read_countdown_settings_from_content(const json::Value& content) {
  return json::from_content<CountdownSettings>(content);
}
Result<HabitSettings> read_habit_settings_from_content(const json::Value& content) {
  return json::from_content<HabitSettings>(content);
}
Result<FocusSettings> read_focus_settings_from_content(const json::Value& content) {
  return json::from_content<FocusSettings>(content);
}
Result<SleepSettings> read_sleep_settings_from_content(const json::Value& content) {
  return json::from_content<SleepSettings>(content);
}
Result<Appearance> read_appearance_from_content(const json::Value& content) {
  return json::from_content<Appearance>(content);
}

// Positions follow each Record's fields order, e.g. "habits" gives 2 here.
Result<std::size_t> identify_settings_field(std::string_view key) {
  return identify_field<Settings>(key);
}
Result<std::size_t> identify_countdown_settings_field(std::string_view key) {
  return identify_field<CountdownSettings>(key);
}
Result<std::size_t> identify_habit_settings_field(std::string_view key) {
  return identify_field<HabitSettings>(key);
}
Result<std::size_t> identify_focus_settings_field(std::string_view key) {
  return identify_field<FocusSettings>(key);
}
Result<std::size_t> identify_sleep_settings_field(std::string_view key) {
  return identify_field<SleepSettings>(key);
}
Result<std::size_t> identify_appearance_field(std::string_view key) {
  return identify_field<Appearance>(key);
}

}  // namespace tolvik
