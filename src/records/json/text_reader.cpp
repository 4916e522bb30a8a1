/*
 * Reads JSON text in place for callers that walk it step by step: they open containers, pull keys
 * and elements, and read strings, numbers and literals, while one cursor p_ moves through [begin_,
 * end_). Only the first failure is kept, with its byte offset, and error() turns that offset into
 * a line and column. Strings take a fast path that skips plain ASCII eight bytes at a time and
 * valid UTF-8 whole. They fall back to a slow path that decodes escapes into a buffer. Numbers are
 * read as 64-bit integers until they need a double, and depth_left_ is counted down on entry to
 * each container.
 */
#include "records/json/text_reader.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#include "records/json/messages.hpp"

namespace tolvik::json {

namespace {

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Accepts both letter cases; -1 marks a byte that is not a hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at p (lead byte >= 0x80), or 0 when it is not one.
size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  // cont(i, lo, hi) checks that byte i is inside the text and within [lo, hi]. The narrowed ranges
  // below reject overlong forms (C0, C1, E0 below A0, F0 below 90), surrogates (ED above 9F) and
  // anything past U+10FFFF (F4 above 8F, F5 and up).
  auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// Whether the byte at `at` belongs to a valid UTF-8 character: its lead byte or, as the last byte
// of a character does, one of the continuation bytes that follow it.
bool inside_character(const unsigned char* begin, const unsigned char* at,
                      const unsigned char* end) {
  // Walks back over at most three continuation bytes to a lead, then asks whether the sequence
  // from there reaches at. In C3 A9 with at on A9, the lead is C3 with length 2 > 1, so the result
  // is true. A stray A9 after ASCII stays its own lead, gets length 0, and gives false.
  const unsigned char* lead = at;
  while (lead != begin && at - lead < 3 && (*lead & 0xC0) == 0x80) --lead;
  return utf8_sequence(lead, end) > static_cast<size_t>(at - lead);
}

// Encodes cp in one to four bytes by range. escape, its caller here, never passes a surrogate: it
// gives either a non-surrogate value below 0x10000 or a decoded pair at or above 0x10000.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Bytes that end the fast scan of a string: the quote, the reverse solidus, control
// characters and the start of a multi-byte character.
struct StopTable {
  bool stop[256] = {};
  constexpr StopTable() {
    for (int c = 0; c < 0x20; ++c) stop[c] = true;
    for (int c = 0x80; c < 0x100; ++c) stop[c] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
// Built at compile time, so the byte loop in scan_plain costs one lookup per byte.
constexpr StopTable kStop;

// Whether any of eight bytes may be a stop byte. It never misses one; a false alarm can only
// follow a real one, and the byte-wise scan settles which.
bool may_stop(const char* p) {
  // Subtracting one from each byte lane sets a lane's high bit when the lane was zero, so lanes
  // equal to the quote or backslash, zeroed by the xor, show up. Subtracting 0x20 does the same
  // for bytes below 0x20, and or-ing x itself catches every byte from 0x80. It reads eight bytes,
  // so the caller must have eight left.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t x;
  std::memcpy(&x, p, 8);
  uint64_t quote = x ^ (kOnes * '"');
  uint64_t backslash = x ^ (kOnes * '\\');
  return ((x - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes) | x) & kHigh;
}

}  // namespace

// Callers can return this directly, since it is always false; a later failure leaves the first one
// in place. fail_peek passes one past the peeked byte, which is why the byte examined here is at
// offset - 1.
bool TextReader::fail_at(size_t offset, std::string_view message) {
  if (!failed_) {
    failed_ = true;
    error_offset_ = offset;
    // A fault at a byte that is not UTF-8 is reported as such, wherever it stands.
    if (offset > 0) {
      auto* begin = reinterpret_cast<const unsigned char*>(begin_);
      auto* at = begin + offset - 1;
      if (*at >= 0x80 && !inside_character(begin, at, reinterpret_cast<const unsigned char*>(end_)))
        message = "invalid unicode code point";
    }
    error_ = message;
  }
  return false;
}

bool TextReader::fail_peek(std::string_view message) {
  // Blames the byte at the cursor by passing one past it. At the end of text the offset is held at
  // the text size, so error() never reads past end_.
  size_t size = static_cast<size_t>(end_ - begin_);
  return fail_at(std::min(offset() + 1, size), message);
}

std::string TextReader::error() const {
  const char* at = begin_ + error_offset_;
  size_t line = 1 + static_cast<size_t>(std::count(begin_, at, '\n'));
  const char* line_start = at;
  while (line_start != begin_ && line_start[-1] != '\n') --line_start;
  return error_ + " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
}

bool TextReader::enter() {
  // The decrement is undone when it would reach zero, so a failure leaves depth_left_ as it was.
  // From a start of 3, two entries pass and the third fails.
  if (--depth_left_ == 0) {
    ++depth_left_;
    return fail_peek("recursion limit exceeded");
  }
  return true;
}

// Expects p_ on the '{' and consumes it only when the depth check passes.
bool TextReader::begin_object() {
  if (!enter()) return false;
  ++p_;
  return true;
}

bool TextReader::begin_array() {
  if (!enter()) return false;
  ++p_;
  return true;
}

// Returns 1 with key read, 0 with the cursor left on '}' for the caller, and -1 on failure. first
// marks the first entry, where no comma may come, and every later entry must be led by one. So
// "{," fails with "key must be a string" and {"a":1,} fails with "trailing comma". key may point
// into scratch_.
int TextReader::next_key(bool& first, std::string_view& key) {
  int c = peek_ws();
  if (c == '}') return 0;
  if (c == ',' && !first) {
    ++p_;
    c = peek_ws();
  } else if (c == -1) {
    return fail_peek("EOF while parsing an object"), -1;
  } else if (first) {
    first = false;
  } else {
    return fail_peek("expected `,` or `}`"), -1;
  }
  if (c == '"') return read_string_view(key) ? 1 : -1;
  if (c == '}') return fail_peek("trailing comma"), -1;
  if (c == -1) return fail_peek("EOF while parsing a value"), -1;
  return fail_peek("key must be a string"), -1;
}

bool TextReader::colon_error() {
  // Called where the ':' after a key was due; it tells running out of text from any other byte.
  return fail_peek(peek_ws() == -1 ? "EOF while parsing an object" : "expected `:`");
}

// What is wrong where an element or the end of an array was due.
int TextReader::element_error(int c, bool after_comma) {
  // With after_comma a comma was already taken, so ']' there is a trailing comma and any other c
  // gets the end-of-text message. Otherwise the end of text or a byte other than ',' or ']' is
  // blamed.
  if (after_comma) return fail_peek(c == ']' ? "trailing comma" : "EOF while parsing a value"), -1;
  return fail_peek(c == -1 ? "EOF while parsing a list" : "expected `,` or `]`"), -1;
}

// Only ']' may follow the last expected element. An extra ", ]" is reported as a trailing comma,
// and another element or any other byte as trailing characters.
bool TextReader::end_fixed_array() {
  int c = peek_ws();
  if (c == ']') {
    close();
    return true;
  }
  if (c == ',') {
    ++p_;
    return fail_peek(peek_ws() == ']' ? "trailing comma" : "trailing characters");
  }
  return fail_peek(c == -1 ? "EOF while parsing a list" : "trailing characters");
}

bool TextReader::finish() {
  if (peek_ws() != -1) return fail_peek("trailing characters");
  return true;
}

// Scans the plain part of a string: ASCII text and valid UTF-8, up to the closing quote, an
// escape, a control character or a malformed byte. The fast path of every string read.
const char* TextReader::scan_plain(const char* p) const {
  // The word test skips only groups with no stop byte, and the byte loop then finds the exact
  // stop. The end or an ASCII stop returns at once. A high byte that starts a valid sequence is
  // stepped over whole and the scan resumes, so "é" (C3 A9) moves the scan two bytes on. A
  // malformed byte ends the scan, while DEL passes as plain text.
  for (;;) {
    while (end_ - p >= 8 && !may_stop(p)) p += 8;
    while (p != end_ && !kStop.stop[static_cast<unsigned char>(*p)]) ++p;
    if (p == end_ || static_cast<unsigned char>(*p) < 0x80) return p;
    size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p),
                             reinterpret_cast<const unsigned char*>(end_));
    if (n == 0) return p;
    p += n;
  }
}

bool TextReader::read_string_view(std::string_view& out) {
  // Expects p_ on the opening quote and leaves it past the closing one. Without escapes the view
  // points into the input. Otherwise it points into scratch_, so it holds only until the next call
  // here that takes the slow path.
  const char* start = ++p_;
  p_ = scan_plain(p_);
  if (p_ != end_ && *p_ == '"') {
    out = std::string_view(start, static_cast<size_t>(p_ - start));
    ++p_;
    return true;
  }
  scratch_.clear();
  if (!string_slow(start, scratch_)) return false;
  out = scratch_;
  return true;
}

bool TextReader::read_string(std::string& out) {
  // Same two paths as read_string_view, but the result is copied into out; out is cleared before
  // the slow path appends to it.
  const char* start = ++p_;
  p_ = scan_plain(p_);
  if (p_ != end_ && *p_ == '"') {
    out.assign(start, p_);
    ++p_;
    return true;
  }
  out.clear();
  return string_slow(start, out);
}

// Continues a string whose plain prefix [start, p_) has been scanned.
bool TextReader::string_slow(const char* start, std::string& out) {
  // Each round appends the next plain run, then handles the byte that stopped it. The closing
  // quote ends the string, a backslash appends the decoded escape, a control byte fails, and
  // anything else is checked as UTF-8.
  out.append(start, p_);
  for (;;) {
    const char* run = p_;
    p_ = scan_plain(p_);
    out.append(run, p_);
    if (p_ == end_) return fail("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      ++p_;
      if (!escape(out)) return false;
    } else if (c < 0x20) {
      ++p_;
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    } else {
      size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p_),
                               reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) return utf8_error();
      out.append(p_, n);
      p_ += n;
    }
  }
}

bool TextReader::utf8_error() {
  ++p_;
  return fail("invalid unicode code point");
}

bool TextReader::hex4(uint32_t& out) {
  // With fewer than four bytes left the cursor jumps to the end before failing. Otherwise each
  // digit is consumed before it is checked, so p_ stands past a bad digit when fail is called.
  if (end_ - p_ < 4) {
    p_ = end_;
    return fail("EOF while parsing a string");
  }
  out = 0;
  for (int i = 0; i < 4; ++i) {
    int v = hex_value(*p_++);
    if (v < 0) return fail("invalid escape");
    out = out << 4 | static_cast<uint32_t>(v);
  }
  return true;
}

bool TextReader::escape(std::string& out) {
  if (p_ == end_) return fail("EOF while parsing a string");
  char c = *p_++;
  switch (c) {
    case '"':
      out.push_back('"');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '/':
      out.push_back('/');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      break;
    default:
      return fail("invalid escape");
  }
  uint32_t first = 0;
  if (!hex4(first)) return false;
  if (first >= 0xDC00 && first <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  for (char want : {'\\', 'u'}) {
    if (p_ == end_) return fail("EOF while parsing a string");
    if (*p_++ != want) return fail("unexpected end of hex escape");
  }
  uint32_t second = 0;
  if (!hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return true;
}

bool TextReader::read_literal(std::string_view word) {
  // The remaining letters are compared one at a time, so "nul" at the end of text fails as EOF and
  // "nulx" fails as expected ident.
  ++p_;  // the first letter was seen by the caller
  for (char want : word.substr(1)) {
    if (p_ == end_) return fail("EOF while parsing a value");
    if (*p_++ != want) return fail("expected ident");
  }
  return true;
}

bool TextReader::read_number(Number& out) {
  // Follows the JSON grammar: an optional minus, then either a lone 0 or a digit run with no
  // leading zero, so "01" fails at the 1. A '.', 'e' or 'E' after the digits hands the whole
  // number to float_number.
  const char* start = p_;
  bool negative = *p_ == '-';
  if (negative) ++p_;
  // A number cut short by the end of the text is malformed, not a missing value.
  if (p_ == end_) return fail("invalid number");
  char c = *p_++;
  uint64_t value = 0;
  if (c == '0') {
    if (p_ != end_ && is_digit(*p_)) return fail_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    value = static_cast<uint64_t>(c - '0');
    while (p_ != end_ && is_digit(*p_)) {
      uint64_t digit = static_cast<uint64_t>(*p_ - '0');
      // Stops before the value would pass UINT64_MAX, so 18446744073709551615 stays an integer
      // while 18446744073709551616 is read as a float.
      if (value > (UINT64_MAX - digit) / 10) return float_number(start, negative, out);
      value = value * 10 + digit;
      ++p_;
    }
  } else {
    return fail("invalid number");
  }
  if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E'))
    return float_number(start, negative, out);
  if (!negative) {
    out.kind = Number::Kind::kUnsigned;
    out.u = value;
  } else if (value == 0) {
    out.kind = Number::Kind::kUnsigned;  // "-0" is the integer 0
    out.u = 0;
  } else if (value <= uint64_t{1} << 63) {
    out.kind = Number::Kind::kSigned;
    out.i = static_cast<int64_t>(0 - value);
  } else {
    out.kind = Number::Kind::kFloat;
    out.f = -static_cast<double>(value);
  }
  return true;
}

// The rest of a number that is not a 64-bit integer; p_ stands inside its digits.
bool TextReader::float_number(const char* start, bool negative, Number& out) {
  // p_ stands inside or just after the integer digits, and start keeps the sign, which
  // std::from_chars accepts. magnitude ends one above the decimal exponent of the first nonzero
  // digit: "123" gives 3, and "0.001e2" gives -2 + 2 = 0.
  const char* digits = start + (negative ? 1 : 0);
  while (p_ != end_ && is_digit(*p_)) ++p_;
  // Decimal magnitude of the first significant digit, to tell overflow from underflow.
  long magnitude = 0;
  bool zero = true;
  for (const char* q = digits; q != p_; ++q) {
    if (*q != '0') zero = false;
    if (!zero) ++magnitude;
  }
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !is_digit(*p_)) return fail_peek("invalid number");
    while (p_ != end_ && is_digit(*p_)) {
      if (zero) {
        if (*p_ == '0')
          --magnitude;
        else
          zero = false;
      }
      ++p_;
    }
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    bool exp_negative = false;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) exp_negative = *p_++ == '-';
    if (p_ == end_ || !is_digit(*p_)) return fail_peek("invalid number");
    long exponent = 0;
    while (p_ != end_ && is_digit(*p_)) {
      // Capping the exponent's growth keeps long from overflowing on very long exponent text.
      if (exponent < 100000) exponent = exponent * 10 + (*p_ - '0');
      ++p_;
    }
    magnitude += exp_negative ? -exponent : exponent;
  }
  out.kind = Number::Kind::kFloat;
  auto [end, ec] = std::from_chars(start, p_, out.f);
  (void)end;
  // from_chars gives a range error for values too large and too small alike. A nonzero number with
  // positive magnitude fails, as "1e400" does with 1 + 400. Anything else becomes a zero of the
  // number's sign, so "-1e-400" gives -0.0.
  if (ec == std::errc::result_out_of_range) {
    if (!zero && magnitude > 0) return fail("number out of range");
    out.f = negative ? -0.0 : 0.0;
  }
  return true;
}

bool TextReader::invalid_type(std::string_view expected) {
  // Reads the value that did not fit so the message can describe it, then fails with "invalid
  // type: <found>, expected <expected>". A value that is itself malformed fails with its own error
  // instead.
  std::string found;
  switch (peek_ws()) {
    case 'n':
      if (!read_literal("null")) return false;
      found = "null";
      break;
    case 't':
      if (!read_literal("true")) return false;
      found = describe_bool(true);
      break;
    case 'f':
      if (!read_literal("false")) return false;
      found = describe_bool(false);
      break;
    case '"': {
      std::string_view text;
      if (!read_string_view(text)) return false;
      found = describe_string(text);
      break;
    }
    // A container is reported at its opening bracket, not at what came before it.
    case '[':
      ++p_;
      found = "sequence";
      break;
    case '{':
      ++p_;
      found = "map";
      break;
    case -1:
      return fail_peek("EOF while parsing a value");
    default: {
      int c = static_cast<unsigned char>(*p_);
      if (c != '-' && !is_digit(c)) return fail_peek("expected value");
      Number n;
      if (!read_number(n)) return false;
      found = n.kind == Number::Kind::kUnsigned ? describe_unsigned(n.u)
              : n.kind == Number::Kind::kSigned ? describe_signed(n.i)
                                                : describe_float(n.f);
    }
  }
  return fail(json::invalid_type(found, expected));
}

bool TextReader::skip_value() {
  // Iterative: a skipped value may nest as deep as it likes.
  std::vector<char> open;  // '[' or '{' per level
  bool first = true;
  for (;;) {
    // One value is due here.
    int c = peek_ws();
    if (c == '[' || c == '{') {
      ++p_;
      open.push_back(static_cast<char>(c));
      first = true;
    } else {
      if (c == '"') {
        std::string_view ignored;
        if (!read_string_view(ignored)) return false;
      } else if (c == 'n' || c == 't' || c == 'f') {
        if (!read_literal(c == 'n' ? "null" : c == 't' ? "true" : "false")) return false;
      } else if (c == '-' || is_digit(c)) {
        Number ignored;
        if (!read_number(ignored)) return false;
      } else if (c == -1) {
        return fail_peek("EOF while parsing a value");
      } else {
        return fail_peek("expected value");
      }
      first = false;
    }
    // Close what ends here, then find where the next value is due.
    for (;;) {
      // next_element and next_key are read alike. 1 means another value is due, and for a map its
      // key and colon have been read. 0 leaves the cursor on the closing bracket, which is
      // consumed here, and a negative value means failure. After a close, first is false because
      // the enclosing level now holds a finished value.
      if (open.empty()) return true;
      int r;
      if (open.back() == '[') {
        r = next_element(first);
      } else {
        std::string_view key;
        r = next_key(first, key);
        if (r == 1 && !colon()) return false;
      }
      if (r < 0) return false;
      if (r == 1) break;
      ++p_;
      open.pop_back();
      first = false;
    }
  }
}

}  // namespace tolvik::json
