/*
 * Builds the plain-text messages the reader reports when input does not fit, such as "invalid
 * type: <found>, expected <expected>". The describe_* helpers render a found value by kind,
 * backquoting numbers and quoting strings. one_of and the element counters build the expected
 * side. Every function returns a new string and keeps no state.
 */
#include "records/json/messages.hpp"

#include <charconv>

#include "records/json/writer.hpp"

namespace tolvik::json {

namespace {

std::string backquoted(std::string_view name) {
  std::string out = "`";
  out.append(name);
  out.push_back('`');
  return out;
}

// Decimal text of any integer type through std::to_chars; the 24-byte buffer holds the 20 digits
// of UINT64_MAX, or the sign and 19 digits of INT64_MIN.
std::string number_text(auto value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace

std::string describe_unsigned(uint64_t value) {
  return "integer " + backquoted(number_text(value));
}

std::string describe_signed(int64_t value) {
  return "integer " + backquoted(number_text(value));
}

// The number's text comes from the writer's append_float.
std::string describe_float(double value) {
  std::string text;
  append_float(text, value);
  return "floating point " + backquoted(text);
}

std::string describe_string(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  auto code_escape = [&](std::string& to, unsigned c) {
    to.append("\\u{");
    if (c >> 4) to.push_back(kHex[c >> 4]);
    to.push_back(kHex[c & 15]);
    to.push_back('}');
  };
  std::string out = "string \"";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\0':
        out.append("\\0");
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          code_escape(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) < 0xA0) {
          // U+0080 to U+009F are control characters too.
          code_escape(out, static_cast<unsigned char>(text[++i]));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

// With two names no comma is used. With no names the result is just "one of ", which is why
// unknown_field checks for an empty list first.
std::string one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return backquoted(names[0]);
  if (names.size() == 2) return backquoted(names[0]) + " or " + backquoted(names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out.append(", ");
    out.append(backquoted(names[i]));
  }
  return out;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(size_t length, std::string_view expected) {
  return "invalid length " + number_text(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) {
  return "missing field " + backquoted(key);
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field " + backquoted(key);
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> keys) {
  if (keys.empty()) return "unknown field " + backquoted(key) + ", there are no fields";
  return "unknown field " + backquoted(key) + ", expected " + one_of(keys);
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return "unknown variant " + backquoted(name) + ", expected " + one_of(names);
}

// A count of 1 takes the singular, so "struct Point" with 1 gives "struct Point with 1 element".
std::string with_elements(std::string_view struct_text, size_t count) {
  return std::string(struct_text) + " with " + number_text(count) +
         (count == 1 ? " element" : " elements");
}

std::string elements_in_sequence(size_t count) {
  return number_text(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace tolvik::json
