// TextReader: the strict streaming JSON text reader that record declarations read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvik::json {

// A JSON number as read: an integer that fits 64 bits, else a float.
struct Number {
  enum class Kind : uint8_t { kUnsigned, kSigned, kFloat };
  Kind kind = Kind::kUnsigned;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0.0;
};

// Reads JSON text token by token. Only the byte offset is tracked while reading; the line and
// column are worked out when an error is raised. Every failing call records one message and
// returns false; the first message recorded is the one reported.
class TextReader {
 public:
  explicit TextReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Skips white space; the next byte, or -1 at the end of the text.
  int peek_ws() {
    while (p_ != end_ && is_ws(*p_)) ++p_;
    return p_ != end_ ? static_cast<unsigned char>(*p_) : -1;
  }
  void advance() { ++p_; }

  // Errors at the last consumed byte, at the next byte, or past white space.
  bool fail(std::string_view message) { return fail_at(offset(), message); }
  bool fail_peek(std::string_view message);
  bool fail_after_ws(std::string_view message) {
    peek_ws();
    return fail(message);
  }
  // The error with " at line {} column {}".
  std::string error() const;

  // Containers: begin_* expects its bracket next and checks the nesting limit.
  bool begin_object();
  bool begin_array();
  // 1 when a key was read (it may point into a scratch buffer), 0 at '}', -1 on error.
  // `first` starts true for each container and is kept by the caller.
  int next_key(bool& first, std::string_view& key);
  bool colon() {
    if (peek_ws() == ':') return ++p_, true;
    return colon_error();
  }
  // 1 when an element follows, 0 at ']', -1 on error.
  int next_element(bool& first) {
    int c = peek_ws();
    if (c == ']') return 0;
    if (c == ',' && !first) {
      ++p_;
      c = peek_ws();
      if (c != ']' && c != -1) return 1;
      return element_error(c, true);
    }
    if (first && c != -1) {
      first = false;
      return 1;
    }
    return element_error(c, false);
  }
  // Consumes the closing bracket after next_key/next_element answered 0.
  void close() {
    ++p_;
    ++depth_left_;
  }
  // After a fixed number of elements: only ']' may follow.
  bool end_fixed_array();
  // After the top value: only white space may follow.
  bool finish();

  // Scalars; each expects its first byte next (after peek_ws).
  bool read_string(std::string& out);
  bool read_string_view(std::string_view& out);
  bool read_number(Number& out);
  bool read_literal(std::string_view word);
  // The value here has the wrong type: consume it and fail "invalid type: {}, expected {}".
  bool invalid_type(std::string_view expected);
  // Skips one well-formed value without recursion and without counting nesting.
  bool skip_value();

  // Number type word set by a member declaration for the value read next (empty: the usual).
  std::string_view type_word;

 private:
  static bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }
  bool fail_at(size_t offset, std::string_view message);
  bool colon_error();
  int element_error(int c, bool after_comma);
  bool enter();
  const char* scan_plain(const char* p) const;
  bool string_slow(const char* start, std::string& out);
  bool escape(std::string& out);
  bool hex4(uint32_t& out);
  bool utf8_error();
  bool float_number(const char* start, bool negative, Number& out);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_left_ = 128;
  bool failed_ = false;
  size_t error_offset_ = 0;
  std::string error_;
  std::string scratch_;
};

}  // namespace tolvik::json
