// Validation primitives shared by every record validator: dates, names, clock times, colours,
// minutes, ranges, space ids and `ensure`, each with its one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/result.hpp"

// Returns the failure of a Status expression from the enclosing validator; validators are long
// chains of checks that stop at the first failure.
#define TOLVIK_CHECK(expr)                                           \
  do {                                                               \
    if (::tolvik::Status status_ = (expr); !status_) return status_; \
  } while (false)

namespace tolvik {

// Length the UTF-8 text would have in UTF-16 code units.
std::size_t utf16_length(std::string_view text);

// The text without leading and trailing Unicode White_Space characters.
std::string_view trim_unicode_whitespace(std::string_view text);

// True when no two elements are equal (compared exactly).
bool all_distinct(const std::vector<std::string>& texts);

// "YYYY-MM-DD", a year of at least 0100, a real proleptic Gregorian date.
Status validate_date(std::string_view text);

// Trims `name` in place (whatever the outcome), then asks for 1 to 120 UTF-16 code units.
Status validate_name(std::string& name);

// Whether a name already trimmed has 1 to 120 UTF-16 code units.
bool is_name_length(std::string_view trimmed);

// `validate_name` for each element in order, stopping at the first failure.
Status validate_names(std::vector<std::string>& names);

// Exactly "HH:MM" with hours 00–23 and minutes 00–59.
bool is_clock_time(std::string_view text);

// "#" and six hexadecimal digits, either case.
Status validate_colour(std::string_view text);

// 1 to 240 minutes.
Status validate_minutes(std::uint32_t minutes);

// low <= value <= high, else `message`.
Status validate_range(std::uint32_t value, std::uint32_t low, std::uint32_t high,
                      std::string_view message);

// 1 to 40 bytes of [a-z0-9_-], starting with a letter or digit.
Status validate_space_id(std::string_view text);

// Success when `condition` holds, else `message`.
Status ensure(bool condition, std::string_view message);

}  // namespace tolvik
