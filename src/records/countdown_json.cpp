/*
 * Thin wrappers that bind the generic JSON readers and field lookup to ExtraCountdown, using its
 * Record description from countdown_json.hpp.
 */
#include "records/countdown_json.hpp"

#include "records/field_lookup.hpp"

namespace tolvik {

Result<ExtraCountdown> read_extra_countdown_from_content(const json::Value& element) {
  return json::from_content<ExtraCountdown>(element);
}

Result<std::vector<ExtraCountdown>> read_extra_countdowns_from_content(
    std::span<const json::Value> elements) {
  return read_list_from_content<ExtraCountdown>(elements);
}

Result<std::size_t> identify_extra_countdown_field(std::string_view key) {
  return identify_field<ExtraCountdown>(key);
}

}  // namespace tolvik
