/*
 * Encodes and decodes URL text: form bodies, path segments and query strings. form_encode and
 * encode_form share one byte encoder. It keeps letters, digits and "*-._", turns spaces into "+"
 * and escapes the rest as %XX in uppercase hex. path_encode keeps "~" instead of "*" and never
 * emits "+". decode_form splits on "&", then on the first "=", and percent-decodes each side. The
 * decoded bytes pass through utf8_with_replacement, which uses next_sequence to swap each broken
 * UTF-8 sequence for U+FFFD.
 */
#include "features/google/form_encoding.hpp"

#include <cstdint>
#include <utility>

namespace tolvik {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <class Out>
void append_escape(Out& out, unsigned char c) {
  out.push_back('%');
  // High nibble first, then low: byte 0x2F gives "%2F".
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

template <class Out>
void append_form_encoded(Out& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      append_escape(out, c);
    }
  }
}

// -1 marks a non-hex character, which leaves the % sequence undecoded.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  // Escapes can produce any byte, so the result is repaired as UTF-8 before it is returned.
  return utf8_with_replacement(out);
}

// Decodes one UTF-8 sequence at `p` as the WHATWG decoder does: the bytes it consumed and whether
// they formed a character (a broken sequence is replaced as one unit, up to the byte that broke
// it).
std::pair<size_t, bool> next_sequence(std::string_view text, size_t p) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(p);
  if (c < 0x80) return {1, true};
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // Narrowing the second byte's range after E0/ED and F0/F4 rejects overlong forms, surrogates
    // and code points above U+10FFFF.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (size_t i = 1; i < length; ++i) {
    // A broken sequence consumes only the bytes before the break, so the breaking byte starts the
    // next sequence. Example: E2 82 41 gives one replacement, then "A".
    if (p + i >= text.size()) return {i, false};
    const unsigned char next = byte(p + i);
    if (next < low || next > high) return {i, false};
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

}  // namespace

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_form_encoded(out, text);
  return out;
}

SecretText encode_form(const FormFields& pairs) {
  // The encoder writes straight into SecretText; no intermediate std::string holds the names or
  // values.
  SecretText out;
  for (const auto& [name, value] : pairs) {
    // "&" goes before every pair but the first; an empty name with an empty value still yields
    // "=".
    if (!out.empty()) out.push_back('&');
    append_form_encoded(out, name);
    out.push_back('=');
    append_form_encoded(out, value);
  }
  return out;
}

std::string path_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

FormPairs decode_form(std::string_view query) {
  FormPairs pairs;
  size_t start = 0;
  // The "<=" test lets the position after a trailing "&" be visited. Empty pieces from "&&" or a
  // trailing "&" are skipped.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      const size_t equals = piece.find('=');
      const std::string_view name = piece.substr(0, equals);
      // A piece without "=" gets an empty value. Only the first "=" splits, so "a=b=c" gives "a"
      // and "b=c".
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
      pairs.emplace_back(percent_decode(name), percent_decode(value));
    }
    start = end + 1;
  }
  return pairs;
}

std::string utf8_with_replacement(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t p = 0; p < bytes.size();) {
    const auto [length, valid] = next_sequence(bytes, p);
    if (valid) {
      out.append(bytes.substr(p, length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    p += length;
  }
  return out;
}

}  // namespace tolvik
