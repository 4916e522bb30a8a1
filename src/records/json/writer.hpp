// Writer: compact and pretty JSON text built in one growing string, with the float layout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik::json {

// Shortest text that reads back as the same double: "16.0", "0.05", "1e21", "1.5e-7"; "null"
// for a value that is not finite.
void append_float(std::string& out, double value);

// Appends to `out`; the text is complete once the Writer is gone. The text is built in a buffer
// that the thread keeps between texts, so large files are not grown page by page each time.
class Writer {
 public:
  enum class Style : uint8_t { kCompact, kPretty };
  Writer(std::string& out, Style style);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void begin_object() { open('{'); }
  void key(std::string_view key) {
    separate();
    quoted(key);
    put(':');
    if (pretty_) put(' ');
    after_key_ = true;
  }
  // A record's own key: an identifier, so nothing in it needs escaping.
  void plain_key(std::string_view key) {
    separate();
    char* p = room(key.size() + 4);
    *p++ = '"';
    std::memcpy(p, key.data(), key.size());
    p += key.size();
    *p++ = '"';
    *p++ = ':';
    if (pretty_) *p++ = ' ';
    size_ += key.size() + (pretty_ ? 4 : 3);
    after_key_ = true;
  }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  void null() { scalar("null"); }
  void boolean(bool value) { scalar(value ? "true" : "false"); }
  void u64(uint64_t value);
  void i64(int64_t value);
  void f64(double value);
  void string(std::string_view text) {
    separate();
    quoted(text);
  }

 private:
  // Room for n more bytes; the string grows in large steps and is trimmed at the end.
  char* room(size_t n) {
    if (buffer_->size() - size_ < n) [[unlikely]]
      grow(n);
    return buffer_->data() + size_;
  }
  void grow(size_t n);
  void put(char c) {
    *room(1) = c;
    ++size_;
  }
  void append(std::string_view text);
  void quoted(std::string_view text);
  void open(char bracket) {
    separate();
    put(bracket);
    empty_.push_back(1);
  }
  void close(char bracket);
  void scalar(std::string_view text) {
    separate();
    append(text);
  }
  // Before a value or key: a comma and the line break of pretty text, unless right after a key.
  void separate();
  void line_break();

  std::string& out_;
  std::string* buffer_;  // the thread's buffer, or a private one while that is in use
  std::string own_;
  size_t size_ = 0;
  bool pretty_;
  bool after_key_ = false;
  std::vector<char> empty_;  // per open container: nothing written into it yet
};

}  // namespace tolvik::json
