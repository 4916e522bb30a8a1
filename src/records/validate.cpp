/*
 * Provides the shared checks for record text: calendar dates, names, clock times, colours, space
 * ids and numeric ranges, each failing with one fixed message. Names are measured in UTF-16 code
 * units and trimmed of Unicode white space by a small UTF-8 walker. sequence_length, decode and
 * the first and last character lengths let trimming step over whole characters from either end.
 */
#include "records/validate.hpp"

#include <cstdint>
#include <cstring>
#include <set>

#include <date/date.h>

namespace tolvik {
namespace {

constexpr std::string_view kInvalidDate = "Invalid calendar date";
constexpr std::string_view kInvalidName = "Invalid task/title name";
constexpr std::size_t kMaxNameUnits = 120;
constexpr std::size_t kMaxSpaceIdBytes = 40;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}
// Never white space, and the usual first and last byte of a name.
bool is_visible_ascii(char c) {
  return c > 0x20 && static_cast<unsigned char>(c) < 0x80;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the sequence a lead byte announces; 0 for a byte that cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 would exceed U+10FFFF, so
  // both return 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the character spanning `bytes`; a broken sequence decodes to U+FFFD, which is not
// white space, so trimming never cuts into it.
char32_t decode(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (sequence_length(lead) != bytes.size()) return 0xFFFD;
  if (bytes.size() == 1) return lead;
  // The lead keeps 7 − size payload bits. For example, C2 A0 gives 0x02 << 6 | 0x20 = 0xA0, a
  // no-break space.
  char32_t value = lead & (0x7F >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  return value;
}

std::size_t first_char_length(std::string_view text) {
  std::size_t n = 1;
  while (n < text.size() && n < 4 && is_continuation(static_cast<unsigned char>(text[n]))) ++n;
  return n;
}

std::size_t last_char_length(std::string_view text) {
  std::size_t n = 1;
  while (n < text.size() && n < 4 &&
         is_continuation(static_cast<unsigned char>(text[text.size() - n]))) {
    ++n;
  }
  return n;
}

int two_digits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

std::size_t utf16_length(std::string_view text) {
  // Leading ASCII, the whole of most names, eight bytes at a time.
  std::size_t i = 0;
  while (text.size() - i >= 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    // Any byte with its high bit set ends the fast path, and the loop below rescans that block
    // byte by byte.
    if (x & 0x8080808080808080ull) break;
    i += 8;
  }
  std::size_t units = i;
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      units += 1;
    } else if (byte >= 0xF0) {
      units += 2;
    } else if (byte >= 0xC0) {
      units += 1;
    }
  }
  return units;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Visible ASCII ends trimming without decoding; only spaces, controls and non-ASCII bytes are
  // decoded and tested.
  while (!text.empty() && !is_visible_ascii(text.front())) {
    const std::size_t n = first_char_length(text);
    if (!is_white_space(decode(text.substr(0, n)))) break;
    text.remove_prefix(n);
  }
  while (!text.empty() && !is_visible_ascii(text.back())) {
    const std::size_t n = last_char_length(text);
    if (!is_white_space(decode(text.substr(text.size() - n)))) break;
    text.remove_suffix(n);
  }
  return text;
}

bool all_distinct(const std::vector<std::string>& texts) {
  std::set<std::string_view> seen;
  for (const auto& text : texts) {
    if (!seen.insert(text).second) return false;
  }
  return true;
}

Status validate_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return fail(std::string(kInvalidDate));
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_digit(text[i])) return fail(std::string(kInvalidDate));
  }
  // All four bytes are digits here, so text order equals numeric order, and this rejects years
  // 0000 to 0099.
  if (text.substr(0, 4) < "0100") return fail(std::string(kInvalidDate));
  // The year is built from two pairs, so "2024" gives 20 × 100 + 24.
  const int year = two_digits(text, 0) * 100 + two_digits(text, 2);
  const auto ymd = date::year{year} / date::month{static_cast<unsigned>(two_digits(text, 5))} /
                   date::day{static_cast<unsigned>(two_digits(text, 8))};
  // ok() rejects month 13 and day 0 and applies leap years, so 2023-02-29 fails while 2024-02-29
  // passes.
  if (!ymd.ok()) return fail(std::string(kInvalidDate));
  return {};
}

bool is_name_length(std::string_view trimmed) {
  const std::size_t units = utf16_length(trimmed);
  return units != 0 && units <= kMaxNameUnits;
}

Status validate_name(std::string& name) {
  const std::string_view trimmed = trim_unicode_whitespace(name);
  // Assigns only when something was trimmed; the trim stays in place even when the length check
  // fails.
  if (trimmed.size() != name.size()) name = std::string(trimmed);
  if (!is_name_length(name)) return fail(std::string(kInvalidName));
  return {};
}

Status validate_names(std::vector<std::string>& names) {
  for (auto& name : names) {
    TOLVIK_CHECK(validate_name(name));
  }
  return {};
}

bool is_clock_time(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return false;
  for (const std::size_t i : {0, 1, 3, 4}) {
    if (!is_digit(text[i])) return false;
  }
  // Accepts 00:00 to 23:59, so "24:00" and "12:60" fail.
  return two_digits(text, 0) <= 23 && two_digits(text, 3) <= 59;
}

Status validate_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return fail("Invalid colour");
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!is_hex(text[i])) return fail("Invalid colour");
  }
  return {};
}

Status validate_minutes(std::uint32_t minutes) {
  return validate_range(minutes, 1, 240, "Minutes must be 1\u2013240");
}

Status validate_range(std::uint32_t value, std::uint32_t low, std::uint32_t high,
                      std::string_view message) {
  return ensure(low <= value && value <= high, message);
}

Status validate_space_id(std::string_view text) {
  bool ok =
      !text.empty() && text.size() <= kMaxSpaceIdBytes && (is_lower(text[0]) || is_digit(text[0]));
  for (std::size_t i = 0; ok && i < text.size(); ++i) {
    const char c = text[i];
    ok = is_lower(c) || is_digit(c) || c == '_' || c == '-';
  }
  return ensure(ok, "Invalid space ID");
}

Status ensure(bool condition, std::string_view message) {
  if (condition) return {};
  return fail(std::string(message));
}

}  // namespace tolvik
