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

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* run = text.data();
  const char* end = run + text.size();
  for (const char* p = run; p != end; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!kEscape.needs[c]) continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default: {
        char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(u, sizeof u);
      }
    }
  }
  out.append(run, end);
  out.push_back('"');
}

void append_float(std::string& out, double value) {
  // Shortest round-trip digits, then laid out by the decimal exponent: plain decimals while the
  // point stays within 16 digits left or 5 zeros right, else an exponent.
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

void Writer::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_.push_back(',');
  empty_.back() = 0;
  if (pretty_) {
    out_.push_back('\n');
    out_.append(2 * empty_.size(), ' ');
  }
}

void Writer::close(char bracket) {
  bool was_empty = empty_.back();
  empty_.pop_back();
  if (pretty_ && !was_empty) {
    out_.push_back('\n');
    out_.append(2 * empty_.size(), ' ');
  }
  out_.push_back(bracket);
}

void Writer::u64(uint64_t value) {
  separate();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out_.append(buf, end);
}

void Writer::i64(int64_t value) {
  separate();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out_.append(buf, end);
}

void Writer::f64(double value) {
  separate();
  if (std::isfinite(value))
    append_float(out_, value);
  else
    out_.append("null");
}

}  // namespace tolvik::json
