// What the fuzz targets accept as a refusal: one of the reader's message forms with a position.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

namespace tolvik::fuzz {

// A reader message ends in " at line L column C" with L from 1 and no leading zero. The text
// before that suffix must either equal one of the fixed forms or start with one of the prefixes
// that are followed by a field, type or value.
inline bool is_reader_message(const std::string& message) {
  static const std::regex kPosition(" at line [1-9][0-9]* column [0-9]+$");
  std::smatch match;
  if (!std::regex_search(message, match, kPosition)) return false;
  // Keeps only the text before the position suffix.
  std::string_view text(message.data(), static_cast<size_t>(match.position(0)));
  constexpr std::array<std::string_view, 20> kFixed{
      "EOF while parsing a list",
      "EOF while parsing an object",
      "EOF while parsing a string",
      "EOF while parsing a value",
      "expected `:`",
      "expected `,` or `]`",
      "expected `,` or `}`",
      "expected ident",
      "expected value",
      "invalid escape",
      "invalid number",
      "number out of range",
      "invalid unicode code point",
      "control character (\\u0000-\\u001F) found while parsing a string",
      "key must be a string",
      "lone leading surrogate in hex escape",
      "unexpected end of hex escape",
      "trailing comma",
      "trailing characters",
      "recursion limit exceeded",
  };
  for (std::string_view fixed : kFixed)
    if (text == fixed) return true;
  constexpr std::array<std::string_view, 7> kFilled{
      "missing field `", "unknown field `", "duplicate field `", "invalid type: ",
      "invalid value: ", "invalid length ", "unknown variant `",
  };
  // substr on a shorter text returns all of it, which then just fails to match the prefix.
  for (std::string_view prefix : kFilled)
    if (text.substr(0, prefix.size()) == prefix) return true;
  return false;
}

// Prints the unknown message before aborting, so the fuzzer's crash report shows it.
inline void require_reader_message(const std::string& message) {
  if (is_reader_message(message)) return;
  std::fprintf(stderr, "unexpected refusal: %s\n", message.c_str());
  std::abort();
}

// A refusal must be a reader message or one of `checks`; a record that reads must write and
// read back equal.
template <class Parse, class Write, size_t N>
void round_trip(std::string_view text, Parse parse, Write write,
                const std::array<std::string_view, N>& checks) {
  // Parse must return something with ok(), error(), dereference and ==; Write must return text
  // that Parse reads.
  auto read = parse(text);
  if (!read.ok()) {
    for (std::string_view known : checks)
      if (read.error() == known) return;
    require_reader_message(read.error());
    return;
  }
  // The written text is parsed again and must equal the first record, so loss on writing is
  // caught.
  const std::string written = write(*read);
  auto again = parse(written);
  if (!again.ok() || !(*again == *read)) {
    std::fprintf(stderr, "did not read back: %s\n", written.c_str());
    std::abort();
  }
}

}  // namespace tolvik::fuzz
