// Value: a JSON value (objects sorted by key, each key once) or buffered content (members in
// the order read); readers of JSON text into either, and their compact and pretty writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "records/result.hpp"

namespace tolvik::json {

class TextReader;
class Writer;

class Value {
 public:
  enum class Kind : uint8_t { kNull, kBool, kUnsigned, kSigned, kFloat, kString, kArray, kObject };
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  using Object = std::vector<Member>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : data_(value) {}
  Value(uint64_t value) : data_(value) {}
  // Non-negative integers are held unsigned, so equal numbers compare equal.
  Value(int64_t value) {
    if (value >= 0)
      data_ = static_cast<uint64_t>(value);
    else
      data_ = value;
  }
  Value(double value) : data_(value) {}
  Value(std::string value) : data_(std::move(value)) {}
  Value(std::string_view value) : data_(std::string(value)) {}
  Value(const char* value) : data_(std::string(value)) {}
  Value(Array value) : data_(std::move(value)) {}
  Value(Object value) : data_(std::move(value)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::kNull; }
  bool as_bool() const { return std::get<bool>(data_); }
  uint64_t as_unsigned() const { return std::get<uint64_t>(data_); }
  int64_t as_signed() const { return std::get<int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }
  // The member under `key`, or nullptr.
  const Value* find(std::string_view key) const;

  // Sorts an object's members by key bytes, the last of equal keys winning (JSON value form).
  void sort_members();

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> data_;
};

// What was found, as messages describe it ("null", "integer `5`", "sequence", ...).
std::string describe(const Value& value);

// JSON text to a JSON value: every object sorted by key, each key once (the last wins).
Result<Value> parse_value(std::string_view text);
// JSON text to buffered content: members kept in the order written, repeats included.
Result<Value> parse_content(std::string_view text);
// One value at the reader's position; `sorted` gives the JSON value form.
bool read_value(TextReader& reader, Value& out, bool sorted);

void write_value(Writer& writer, const Value& value);
std::string to_compact_text(const Value& value);
std::string to_pretty_text(const Value& value);

}  // namespace tolvik::json
