// Writer: compact and pretty JSON text built in one growing string, with the float layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik::json {

// Shortest text that reads back as the same double: "16.0", "0.05", "1e21", "1.5e-7".
// Not finite values have no JSON form; callers write null for them.
void append_float(std::string& out, double value);
// A JSON string literal with the escapes of the house layout.
void append_quoted(std::string& out, std::string_view text);

class Writer {
 public:
  enum class Style : uint8_t { kCompact, kPretty };
  Writer(std::string& out, Style style) : out_(out), pretty_(style == Style::kPretty) {}

  void begin_object() { open('{'); }
  void key(std::string_view key) {
    separate();
    append_quoted(out_, key);
    out_.push_back(':');
    if (pretty_) out_.push_back(' ');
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
    append_quoted(out_, text);
  }

 private:
  void open(char bracket) {
    separate();
    out_.push_back(bracket);
    empty_.push_back(1);
  }
  void close(char bracket);
  void scalar(std::string_view text) {
    separate();
    out_.append(text);
  }
  // Before a value or key: a comma and the line break of pretty text, unless right after a key.
  void separate();

  std::string& out_;
  bool pretty_;
  bool after_key_ = false;
  std::vector<char> empty_;  // per open container: nothing written into it yet
};

}  // namespace tolvik::json
