/*
 * Instantiates the generic JSON machinery for the spaces records. read_spaces_file_text only
 * decodes, while parse_spaces_file_text also applies validate_spaces_file. The from_content
 * readers decode a JSON value that is already buffered into one record, without validating it. The
 * identify functions map a key to its position among a record's declared fields.
 */
#include "records/spaces_json.hpp"

#include "records/field_lookup.hpp"

namespace tolvik {

Result<SpacesFile> read_spaces_file_text(std::string_view text) {
  // No validation runs here, so names come back untrimmed and ids unchecked.
  return json::from_text<SpacesFile>(text);
}

Result<SpacesFile> parse_spaces_file_text(std::string_view text) {
  return json::from_text_checked<SpacesFile>(text, validate_spaces_file);
}

std::string write_spaces_file_pretty(const SpacesFile& file) {
  return json::to_pretty(file);
}

json::Value serialize_spaces_file_value(const SpacesFile& file) {
  return json::to_value(file);
}

Result<SpacesFile> read_spaces_file_from_content(const json::Value& content) {
  return json::from_content<SpacesFile>(content);
}
Result<MainSpace> read_main_space_from_content(const json::Value& content) {
  return json::from_content<MainSpace>(content);
}
Result<Space> read_space_from_content(const json::Value& content) {
  return json::from_content<Space>(content);
}
Result<SpaceHabits> read_space_habits_from_content(const json::Value& content) {
  return json::from_content<SpaceHabits>(content);
}
Result<SpaceFocus> read_space_focus_from_content(const json::Value& content) {
  return json::from_content<SpaceFocus>(content);
}
Result<std::vector<Space>> read_spaces_from_content(std::span<const json::Value> elements) {
  // One generic list reader serves the Space sequence; per its contract, a single failing element
  // discards the whole list.
  return read_list_from_content<Space>(elements);
}

Result<std::size_t> identify_spaces_file_field(std::string_view key) {
  // The position follows the fields tuple of the Record declaration; for SpacesFile, "version" is
  // 0 and "main" is 1.
  return identify_field<SpacesFile>(key);
}
Result<std::size_t> identify_main_space_field(std::string_view key) {
  return identify_field<MainSpace>(key);
}
Result<std::size_t> identify_space_field(std::string_view key) {
  return identify_field<Space>(key);
}
Result<std::size_t> identify_space_habits_field(std::string_view key) {
  return identify_field<SpaceHabits>(key);
}
Result<std::size_t> identify_space_focus_field(std::string_view key) {
  return identify_field<SpaceFocus>(key);
}

}  // namespace tolvik
