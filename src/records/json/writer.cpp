#include "records/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tolvik::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Which bytes a JSON string cannot hold as they are.
struct EscapeTable {
  bool needs[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) needs[c] = true;
    needs[static_cast<unsigned char>('"')] = true;
    needs[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr EscapeTable kEscape;

// Whether any of eight bytes is below 0x20, a quote or a reverse solidus.
bool needs_escape(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t quote = x ^ (kOnes * '"');
  uint64_t backslash = x ^ (kOnes * '\\');
  return ((x - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes)) & ~x & kHigh;
}

}  // namespace

void append_float(std::string& out, double value) {
  // Shortest round-trip digits, then laid out by the decimal exponent: plain decimals while the
  // point stays within 16 digits left or 5 zeros right, else an exponent.
  if (!std::isfinite(value)) {
    out.append("null");  // JSON has no form for them
    return;
  }
  char buf[64];
  auto [last, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  const char* p = buf;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  const char* e = static_cast<const char*>(std::memchr(p, 'e', static_cast<size_t>(last - p)));
  char digits[32];
  int length = 0;
  for (const char* q = p; q != e; ++q)
    if (*q != '.') digits[length++] = *q;
  int exp10 = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, last, exp10);
  if (length == 1 && digits[0] == '0') {
    out.append("0.0");
    return;
  }
  int kk = exp10 + 1;  // digits before the decimal point
  if (length <= kk && kk <= 16) {
    out.append(digits, static_cast<size_t>(length));
    out.append(static_cast<size_t>(kk - length), '0');
    out.append(".0");
  } else if (0 < kk && kk <= 16) {
    out.append(digits, static_cast<size_t>(kk));
    out.push_back('.');
    out.append(digits + kk, static_cast<size_t>(length - kk));
  } else if (-5 < kk && kk <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-kk), '0');
    out.append(digits, static_cast<size_t>(length));
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<size_t>(length - 1));
    }
    out.push_back('e');
    char exp[16];
    auto [end, ec2] = std::to_chars(exp, exp + sizeof exp, kk - 1);
    (void)ec2;
    out.append(exp, end);
  }
}

namespace {

thread_local std::string t_buffer;
thread_local bool t_buffer_busy = false;
// A buffer grown past this is let go after use rather than kept by the thread.
constexpr size_t kKeptBuffer = 16u << 20;

}  // namespace

Writer::Writer(std::string& out, Style style)
    : out_(out), buffer_(t_buffer_busy ? &own_ : &t_buffer), pretty_(style == Style::kPretty) {
  if (buffer_ == &t_buffer) t_buffer_busy = true;
}

Writer::~Writer() {
  out_.append(buffer_->data(), size_);
  if (buffer_ == &t_buffer) {
    t_buffer_busy = false;
    if (t_buffer.size() > kKeptBuffer) std::string().swap(t_buffer);
  }
}

void Writer::grow(size_t n) {
  buffer_->resize(std::max(2 * buffer_->size(), size_ + n + 4096));
}

void Writer::append(std::string_view text) {
  std::memcpy(room(text.size()), text.data(), text.size());
  size_ += text.size();
}

void Writer::quoted(std::string_view text) {
  // Worst case every byte becomes a six-byte escape.
  char* start = room(text.size() * 6 + 2);
  char* p = start;
  *p++ = '"';
  const char* q = text.data();
  const char* end = q + text.size();
  for (;;) {
    // Plain bytes are copied as they are scanned, eight at a time while none needs escaping.
    while (end - q >= 8) {
      uint64_t x;
      std::memcpy(&x, q, 8);
      if (needs_escape(x)) break;
      std::memcpy(p, &x, 8);
      q += 8;
      p += 8;
    }
    while (q != end && !kEscape.needs[static_cast<unsigned char>(*q)]) *p++ = *q++;
    if (q == end) break;
    const unsigned char c = static_cast<unsigned char>(*q++);
    *p++ = '\\';
    switch (c) {
      case '"':
        *p++ = '"';
        break;
      case '\\':
        *p++ = '\\';
        break;
      case '\b':
        *p++ = 'b';
        break;
      case '\t':
        *p++ = 't';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\r':
        *p++ = 'r';
        break;
      default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 15];
    }
  }
  *p++ = '"';
  size_ += static_cast<size_t>(p - start);
}

void Writer::line_break() {
  // A fixed-size copy of a whole block is cheaper than a sized fill; only the needed part counts.
  static constexpr char kBreak[] =
      "\n                                                               ";
  constexpr size_t kBlock = sizeof kBreak - 1;
  const size_t length = 2 * empty_.size() + 1;
  if (length <= kBlock) {
    std::memcpy(room(kBlock), kBreak, kBlock);
  } else {
    char* p = room(length);
    *p = '\n';
    std::memset(p + 1, ' ', length - 1);
  }
  size_ += length;
}

void Writer::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) put(',');
  empty_.back() = 0;
  if (pretty_) line_break();
}

void Writer::close(char bracket) {
  bool was_empty = empty_.back();
  empty_.pop_back();
  if (pretty_ && !was_empty) line_break();
  put(bracket);
}

void Writer::u64(uint64_t value) {
  separate();
  char* p = room(24);
  size_ += static_cast<size_t>(std::to_chars(p, p + 24, value).ptr - p);
}

void Writer::i64(int64_t value) {
  separate();
  char* p = room(24);
  size_ += static_cast<size_t>(std::to_chars(p, p + 24, value).ptr - p);
}

void Writer::f64(double value) {
  separate();
  std::string text;
  append_float(text, value);
  append(text);
}

}  // namespace tolvik::json
