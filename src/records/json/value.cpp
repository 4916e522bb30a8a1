/*
 * Builds Value trees from JSON text by walking a TextReader recursively, and writes them back
 * through a Writer in compact or pretty form. Parsing either sorts each object as soon as it is
 * read, keeping the last of equal keys (the value form), or keeps members in the order written
 * (the content form). A parse succeeds only when one whole value is read and finish accepts the
 * rest of the text. The reader's first recorded error becomes the failed Result. describe names a
 * value for messages.
 */
#include "records/json/value.hpp"

#include <algorithm>

#include "records/json/messages.hpp"
#include "records/json/text_reader.hpp"
#include "records/json/writer.hpp"

namespace tolvik::json {

// Linear scan in stored order, returning the first match. In the sorted form each key appears
// once. In the content form an earlier repeat wins. as_object uses std::get, so a non-object
// throws std::bad_variant_access.
const Value* Value::find(std::string_view key) const {
  for (const auto& [k, v] : as_object())
    if (k == key) return &v;
  return nullptr;
}

void Value::sort_members() {
  Object& members = as_object();
  // stable_sort keeps equal keys in read order, so the last of each run is the last one written.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  // Keep the last of each run of equal keys.
  auto out = members.begin();
  // Example: {"b":1,"a":2,"b":3} sorts to a:2, b:1, b:3. b:1 is skipped because the next key
  // equals it, b:3 is moved forward, and the erase leaves a:2, b:3.
  for (auto it = members.begin(); it != members.end(); ++it) {
    auto next = it + 1;
    if (next != members.end() && next->first == it->first) continue;
    if (out != it) *out = std::move(*it);
    ++out;
  }
  members.erase(out, members.end());
}

std::string describe(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kBool:
      return describe_bool(value.as_bool());
    case Value::Kind::kUnsigned:
      return describe_unsigned(value.as_unsigned());
    case Value::Kind::kSigned:
      return describe_signed(value.as_signed());
    case Value::Kind::kFloat:
      return describe_float(value.as_float());
    case Value::Kind::kString:
      return describe_string(value.as_string());
    case Value::Kind::kArray:
      return "sequence";
    case Value::Kind::kObject:
      return "map";
  }
  // kind() only yields the eight listed kinds, so this return exists only so every path returns.
  return "map";
}

// Chooses the reader call from the first byte after white space. `out` may be assigned before a
// literal is checked, so it means nothing once false is returned.
bool read_value(TextReader& r, Value& out, bool sorted) {
  switch (r.peek_ws()) {
    case 'n':
      out = Value();
      return r.read_literal("null");
    case 't':
      out = true;
      return r.read_literal("true");
    case 'f':
      out = false;
      return r.read_literal("false");
    case '"': {
      std::string text;
      if (!r.read_string(text)) return false;
      out = std::move(text);
      return true;
    }
    case '[': {
      if (!r.begin_array()) return false;
      Value::Array items;
      bool first = true;
      for (;;) {
        int next = r.next_element(first);
        if (next < 0) return false;
        if (next == 0) break;
        // Each element is read straight into its slot. close runs only after next_element answered
        // 0, which consumes the ']' and gives back the nesting level taken by begin_array.
        if (!read_value(r, items.emplace_back(), sorted)) return false;
      }
      r.close();
      out = std::move(items);
      return true;
    }
    case '{': {
      if (!r.begin_object()) return false;
      Value::Object members;
      bool first = true;
      std::string_view key;
      for (;;) {
        int next = r.next_key(first, key);
        if (next < 0) return false;
        if (next == 0) break;
        // The key is copied at once because it may point into the reader's scratch buffer, which
        // the next string read reuses.
        auto& member = members.emplace_back(std::string(key), Value());
        if (!r.colon() || !read_value(r, member.second, sorted)) return false;
      }
      r.close();
      out = std::move(members);
      // Nested objects were already sorted when they were read, so each level is sorted exactly
      // once.
      if (sorted) out.sort_members();
      return true;
    }
    case -1:
      return r.fail_peek("EOF while parsing a value");
    default: {
      Number n;
      int c = r.peek_ws();
      // Anything other than '-' or a digit fails at the peeked byte rather than in read_number.
      if (c != '-' && (c < '0' || c > '9')) return r.fail_peek("expected value");
      if (!r.read_number(n)) return false;
      if (n.kind == Number::Kind::kUnsigned)
        out = n.u;
      else if (n.kind == Number::Kind::kSigned)
        out = n.i;
      else
        out = n.f;
      return true;
    }
  }
}

namespace {

Result<Value> parse(std::string_view text, bool sorted) {
  TextReader reader(text);
  Value value;
  // finish fails on anything but white space after the value.
  if (!read_value(reader, value, sorted) || !reader.finish()) return fail(reader.error());
  return value;
}

}  // namespace

void write_value(Writer& w, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      w.null();
      break;
    case Value::Kind::kBool:
      w.boolean(value.as_bool());
      break;
    case Value::Kind::kUnsigned:
      w.u64(value.as_unsigned());
      break;
    case Value::Kind::kSigned:
      w.i64(value.as_signed());
      break;
    case Value::Kind::kFloat:
      w.f64(value.as_float());
      break;
    case Value::Kind::kString:
      w.string(value.as_string());
      break;
    case Value::Kind::kArray:
      w.begin_array();
      // Members are written in stored order, so content-form repeats are written again.
      for (const Value& item : value.as_array()) write_value(w, item);
      w.end_array();
      break;
    case Value::Kind::kObject:
      w.begin_object();
      for (const auto& [key, item] : value.as_object()) {
        w.key(key);
        write_value(w, item);
      }
      w.end_object();
      break;
  }
}

namespace {

std::string to_text(const Value& value, Writer::Style style) {
  std::string out;
  {
    Writer w(out, style);
    write_value(w, value);
  }
  return out;
}

}  // namespace

Result<Value> parse_value(std::string_view text) {
  return parse(text, true);
}
Result<Value> parse_content(std::string_view text) {
  return parse(text, false);
}

std::string to_compact_text(const Value& value) {
  return to_text(value, Writer::Style::kCompact);
}
std::string to_pretty_text(const Value& value) {
  return to_text(value, Writer::Style::kPretty);
}

}  // namespace tolvik::json
