// The reader's message texts: what was found, what was expected, and the failures built of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolvik::json {

// What was found, as messages describe it.
std::string describe_unsigned(uint64_t value);
std::string describe_signed(int64_t value);
std::string describe_float(double value);
std::string describe_string(std::string_view text);
inline std::string describe_bool(bool value) {
  return value ? "boolean `true`" : "boolean `false`";
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_field(std::string_view key, std::span<const std::string_view> keys);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);

// "struct Name with 4 elements"; "4 elements in sequence" ("1 element ...").
std::string with_elements(std::string_view struct_text, size_t count);
std::string elements_in_sequence(size_t count);

}  // namespace tolvik::json
