// Record declarations: one table per record from which its readers (JSON text, JSON value,
// buffered content), its writers (JSON value, compact, pretty) and its messages all derive.
//
// Declaring a record, after the struct (member defaults are the struct's initializers):
//
//   struct FocusDay { uint32_t count = 0; uint32_t minutes = 0; };
//
//   template <>
//   struct tolvik::json::Record<tolvik::FocusDay> {
//     static constexpr std::string_view name = "FocusDay";   // messages say "struct FocusDay"
//     static constexpr auto fields = std::tuple{
//         required("count", &FocusDay::count),
//         required("minutes", &FocusDay::minutes),
//     };
//     // Optional: a record default; every missing key then takes its value from it.
//     // static FocusDay defaults() { return default_focus_day(); }
//   };
//
// Members: required(key, &T::m); defaulted(key, &T::m) takes the initializer's value when
// missing; optional(key, &T::opt) is absent when missing or null (the array form still needs
// its element), optional_defaulted(key, &T::opt) may also be left off the array form. Absent
// optionals are omitted when written; `.written_as_null()` writes them as null.
// `.with_type_word("usize")` renames a number member's type in messages.
// Member types: std::string, bool, uint32_t, uint64_t, int64_t, double, std::vector<X>,
// std::map<std::string, X>, std::optional<X>, declared records, enumerations (Enum<E> with a
// `names` array in the enumerators' order), Value, and any type with a Codec<X> of its own
// (read from TextReader and from a tree, write, to_value).
//
// Use: from_text<T>(text), from_value<T>(value), from_content<T>(value) give Result<T>;
// to_value(t), to_compact(t), to_pretty(t) write it; write_compact(out, t) appends.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/json/messages.hpp"
#include "records/json/text_reader.hpp"
#include "records/json/value.hpp"
#include "records/json/writer.hpp"
#include "records/result.hpp"

namespace tolvik::json {

// How a member treats a missing key. kOptionalDefault differs from kOptional only in the array
// form, where it may be left off the end; in the object form only kRequired members can be
// reported missing.
enum class Rule : uint8_t { kRequired, kDefault, kOptional, kOptionalDefault };

// One row of a record table, built at compile time so the whole table can be a constexpr tuple.
template <class T, class M>
struct Field {
  using Owner = T;
  using Type = M;
  std::string_view key;
  M T::*member;
  Rule rule = Rule::kRequired;
  // Only matters for the optional rules; present() ignores it for every other rule.
  bool null_when_absent = false;
  // Left empty, the codec's usual word is used, through word_or.
  std::string_view type_word{};

  // Returns a changed copy rather than editing in place, so it chains after required() or
  // optional() inside a constexpr table.
  constexpr Field written_as_null() const {
    Field f = *this;
    f.null_when_absent = true;
    return f;
  }
  constexpr Field with_type_word(std::string_view word) const {
    Field f = *this;
    f.type_word = word;
    return f;
  }
  constexpr bool is_optional() const {
    return rule == Rule::kOptional || rule == Rule::kOptionalDefault;
  }
};

template <class T, class M>
constexpr Field<T, M> required(std::string_view key, M T::*member) {
  return {key, member, Rule::kRequired};
}
template <class T, class M>
constexpr Field<T, M> defaulted(std::string_view key, M T::*member) {
  return {key, member, Rule::kDefault};
}
// Takes only a pointer to a std::optional member, so marking a plain member optional does not
// compile.
template <class T, class M>
constexpr Field<T, std::optional<M>> optional(std::string_view key, std::optional<M> T::*member) {
  return {key, member, Rule::kOptional};
}
template <class T, class M>
constexpr Field<T, std::optional<M>> optional_defaulted(std::string_view key,
                                                        std::optional<M> T::*member) {
  return {key, member, Rule::kOptionalDefault};
}

// Specialised per record and per enumeration; the primaries stay empty.
template <class T>
struct Record {};
template <class E>
struct Enum {};
// Declared only: a member type with no specialisation fails to compile instead of failing at run
// time.
template <class T>
struct Codec;

// A type counts as a record once its Record specialisation provides both name and fields.
template <class T>
concept IsRecord = requires {
  Record<T>::name;
  Record<T>::fields;
};
template <class T>
concept HasRecordDefault = IsRecord<T> && requires {
  { Record<T>::defaults() } -> std::convertible_to<T>;
};
// A record opts in with a static skip_unknown_keys that is true; a false value or a missing one
// leaves unknown keys as errors.
template <class T>
concept SkipsUnknown = IsRecord<T> && requires {
  requires Record<T>::skip_unknown_keys;
};
template <class E>
concept IsEnum = std::is_enum_v<E> && requires {
  Enum<E>::names;
};

// Reading from a tree: a JSON value (command arguments) or buffered content.
struct TreeReader {
  // Chooses the wording of the too-long-array message and nothing else in these readers.
  enum class Input : uint8_t { kValue, kContent };
  Input input = Input::kValue;
  // Holds the message of the first failure; every read returns false right after fail() sets it.
  std::string error;
  // Set by read_member before each member is read, so nested members replace it with their own
  // word.
  std::string_view type_word;
  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }
};

// word_or("", "u32") gives "u32", and word_or("usize", "u32") gives "usize".
inline std::string_view word_or(std::string_view set, std::string_view usual) {
  return set.empty() ? usual : set;
}

// ---- scalars ----

template <>
struct Codec<std::string> {
  static bool read(TextReader& r, std::string& out) {
    return r.peek_ws() == '"' ? r.read_string(out) : r.invalid_type("a string");
  }
  static bool read(TreeReader& r, const Value& v, std::string& out) {
    if (v.kind() != Value::Kind::kString) return r.fail(invalid_type(describe(v), "a string"));
    out = v.as_string();
    return true;
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static Value to_value(const std::string& v) { return Value(v); }
};

template <>
struct Codec<bool> {
  static bool read(TextReader& r, bool& out) {
    int c = r.peek_ws();
    // The comma operator stores the value before the literal is checked, so a failed read may
    // already have changed out.
    if (c == 't') return out = true, r.read_literal("true");
    if (c == 'f') return out = false, r.read_literal("false");
    return r.invalid_type("a boolean");
  }
  static bool read(TreeReader& r, const Value& v, bool& out) {
    if (v.kind() != Value::Kind::kBool) return r.fail(invalid_type(describe(v), "a boolean"));
    out = v.as_bool();
    return true;
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
  static Value to_value(bool v) { return Value(v); }
};

// The integer types: a JSON integer within range; floats are of the wrong type.
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Codec<I> {
  // Signed types are always called "i64"; unsigned types of up to 4 bytes are "u32", and the rest
  // "u64".
  static constexpr std::string_view usual_word() {
    if constexpr (std::is_signed_v<I>) return "i64";
    if constexpr (sizeof(I) <= 4) return "u32";
    return "u64";
  }
  // The value of a number, or the message that refuses it.
  static bool convert(const Number& n, I& out, std::string& error, std::string_view word) {
    // Widened to uint64_t so it compares directly with the unsigned reading: 4294967296 fails for
    // uint32_t, and 4294967295 fits.
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<I>::max());
    switch (n.kind) {
      case Number::Kind::kUnsigned:
        if (n.u <= kMax) return out = static_cast<I>(n.u), true;
        error = invalid_value(describe_unsigned(n.u), word);
        return false;
      case Number::Kind::kSigned:
        if constexpr (std::is_signed_v<I>) {
          // For signed targets only the lower bound is tested here; unsigned targets refuse every
          // signed reading.
          if (n.i >= std::numeric_limits<I>::min()) return out = static_cast<I>(n.i), true;
        }
        error = invalid_value(describe_signed(n.i), word);
        return false;
      // A float is a type error even when it is whole: 5.0 is refused for a uint32_t.
      case Number::Kind::kFloat:
        error = invalid_type(describe_float(n.f), word);
        return false;
    }
    return false;
  }
  static bool read(TextReader& r, I& out) {
    std::string_view word = word_or(r.type_word, usual_word());
    int c = r.peek_ws();
    // The first character is checked before read_number, so a string or literal gets the
    // invalid-type message naming the word.
    if (c != '-' && (c < '0' || c > '9')) return r.invalid_type(word);
    Number n;
    if (!r.read_number(n)) return false;
    std::string error;
    // fail() stores the conversion's message and returns false, ending the read.
    return convert(n, out, error, word) || r.fail(error);
  }
  static bool read(TreeReader& r, const Value& v, I& out) {
    std::string_view word = word_or(r.type_word, usual_word());
    Number n;
    switch (v.kind()) {
      case Value::Kind::kUnsigned:
        n.kind = Number::Kind::kUnsigned, n.u = v.as_unsigned();
        break;
      case Value::Kind::kSigned:
        n.kind = Number::Kind::kSigned, n.i = v.as_signed();
        break;
      case Value::Kind::kFloat:
        n.kind = Number::Kind::kFloat, n.f = v.as_float();
        break;
      default:
        return r.fail(invalid_type(describe(v), word));
    }
    std::string error;
    return convert(n, out, error, word) || r.fail(std::move(error));
  }
  static void write(Writer& w, I v) {
    if constexpr (std::is_signed_v<I>)
      w.i64(v);
    else
      w.u64(v);
  }
  static Value to_value(I v) {
    if constexpr (std::is_signed_v<I>)
      return Value(static_cast<int64_t>(v));
    else
      return Value(static_cast<uint64_t>(v));
  }
};

template <>
struct Codec<double> {
  // Integers beyond 2^53 may lose precision when turned into a double.
  static double from(const Number& n) {
    return n.kind == Number::Kind::kUnsigned ? static_cast<double>(n.u)
           : n.kind == Number::Kind::kSigned ? static_cast<double>(n.i)
                                             : n.f;
  }
  static bool read(TextReader& r, double& out) {
    int c = r.peek_ws();
    if (c != '-' && (c < '0' || c > '9')) return r.invalid_type(word_or(r.type_word, "f64"));
    Number n;
    if (!r.read_number(n)) return false;
    out = from(n);
    return true;
  }
  static bool read(TreeReader& r, const Value& v, double& out) {
    switch (v.kind()) {
      case Value::Kind::kUnsigned:
        out = static_cast<double>(v.as_unsigned());
        return true;
      case Value::Kind::kSigned:
        out = static_cast<double>(v.as_signed());
        return true;
      case Value::Kind::kFloat:
        out = v.as_float();
        return true;
      default:
        return r.fail(invalid_type(describe(v), word_or(r.type_word, "f64")));
    }
  }
  static void write(Writer& w, double v) { w.f64(v); }
  // A non-finite double becomes a null value, since JSON holds no NaN or infinity.
  static Value to_value(double v) { return std::isfinite(v) ? Value(v) : Value(); }
};

template <>
struct Codec<Value> {
  static bool read(TextReader& r, Value& out) { return read_value(r, out, true); }
  static bool read(TreeReader&, const Value& v, Value& out) {
    out = v;
    return true;
  }
  static void write(Writer& w, const Value& v) { write_value(w, v); }
  static Value to_value(const Value& v) { return v; }
};

// ---- containers ----

template <class X>
struct Codec<std::optional<X>> {
  static bool read(TextReader& r, std::optional<X>& out) {
    // A leading 'n' can only begin null; anything else is read as X into a freshly emplaced value.
    if (r.peek_ws() == 'n') {
      out.reset();
      return r.read_literal("null");
    }
    return Codec<X>::read(r, out.emplace());
  }
  static bool read(TreeReader& r, const Value& v, std::optional<X>& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    return Codec<X>::read(r, v, out.emplace());
  }
  static void write(Writer& w, const std::optional<X>& v) {
    if (v)
      Codec<X>::write(w, *v);
    else
      w.null();
  }
  static Value to_value(const std::optional<X>& v) { return v ? Codec<X>::to_value(*v) : Value(); }
};

template <class X>
struct Codec<std::vector<X>> {
  static bool read(TextReader& r, std::vector<X>& out) {
    if (r.peek_ws() != '[') return r.invalid_type("a sequence");
    if (!r.begin_array()) return false;
    // Cleared only after the opening bracket is accepted; earlier elements in out are dropped.
    out.clear();
    bool first = true;
    for (;;) {
      // Below zero is an error, zero is the closing bracket, and above zero means another element
      // follows.
      int next = r.next_element(first);
      if (next < 0) return false;
      if (next == 0) break;
      // Read in place into the new last slot; on failure that partial element stays in out, but
      // the whole read fails.
      if (!Codec<X>::read(r, out.emplace_back())) return false;
    }
    r.close();
    return true;
  }
  static bool read(TreeReader& r, const Value& v, std::vector<X>& out) {
    if (v.kind() != Value::Kind::kArray) return r.fail(invalid_type(describe(v), "a sequence"));
    out.clear();
    out.reserve(v.as_array().size());
    for (const Value& item : v.as_array())
      if (!Codec<X>::read(r, item, out.emplace_back())) return false;
    return true;
  }
  static void write(Writer& w, const std::vector<X>& v) {
    w.begin_array();
    for (const X& item : v) Codec<X>::write(w, item);
    w.end_array();
  }
  static Value to_value(const std::vector<X>& v) {
    Value::Array items;
    items.reserve(v.size());
    for (const X& item : v) items.push_back(Codec<X>::to_value(item));
    return Value(std::move(items));
  }
};

// Maps keep their keys in byte order; a repeated key replaces the earlier entry.
template <class X>
struct Codec<std::map<std::string, X>> {
  using Map = std::map<std::string, X>;
  static bool read(TextReader& r, Map& out) {
    if (r.peek_ws() != '{') return r.invalid_type("a map");
    if (!r.begin_object()) return false;
    out.clear();
    bool first = true;
    std::string_view key_view;
    for (;;) {
      int next = r.next_key(first, key_view);
      if (next < 0) return false;
      if (next == 0) break;
      // Files list their keys in order, so the end is usually the place for the next one.
      auto at = out.end();
      // Fast path: a key after the current last cannot repeat, so it is appended with an end hint.
      // Otherwise insert_or_assign resets a repeated key to X{} before the later value is read
      // over it, so for keys "a", "b", "a" the last "a" wins.
      if (out.empty() || out.rbegin()->first < key_view)
        at = out.emplace_hint(out.end(), std::string(key_view), X{});
      else
        at = out.insert_or_assign(std::string(key_view), X{}).first;
      if (!r.colon() || !Codec<X>::read(r, at->second)) return false;
    }
    r.close();
    return true;
  }
  static bool read(TreeReader& r, const Value& v, Map& out) {
    if (v.kind() != Value::Kind::kObject) return r.fail(invalid_type(describe(v), "a map"));
    out.clear();
    for (const auto& [key, item] : v.as_object()) {
      // Each item is read into a local first and only then stored, so a later key replaces the
      // earlier entry whole.
      X read_item{};
      if (!Codec<X>::read(r, item, read_item)) return false;
      out.insert_or_assign(key, std::move(read_item));
    }
    return true;
  }
  static void write(Writer& w, const Map& v) {
    w.begin_object();
    for (const auto& [key, item] : v) {
      w.key(key);
      Codec<X>::write(w, item);
    }
    w.end_object();
  }
  static Value to_value(const Map& v) {
    Value::Object members;
    members.reserve(v.size());
    // The map already iterates in byte order, so the object needs no sorting here.
    for (const auto& [key, item] : v) members.emplace_back(key, Codec<X>::to_value(item));
    return Value(std::move(members));
  }
};

// ---- enumerations: a name, or an object with that one name as key and null as value ----

template <class E>
requires IsEnum<E>
struct Codec<E> {
  // A name's position is its enumerator's value: lookup casts index i to E and write indexes names
  // by the enumerator, so the names must follow the enumerators from 0.
  static constexpr auto& names = Enum<E>::names;
  static bool lookup(std::string_view name, E& out, std::string& error) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return out = static_cast<E>(i), true;
    error = unknown_variant(name, std::span<const std::string_view>(names));
    return false;
  }
  static bool read(TextReader& r, E& out) {
    int c = r.peek_ws();
    std::string error;
    std::string_view name;
    if (c == '"') {
      if (!r.read_string_view(name)) return false;
      return lookup(name, out, error) || r.fail(error);
    }
    // -1 from peek_ws means the input ended.
    if (c != '{') return r.fail_peek(c == -1 ? "EOF while parsing a value" : "expected value");
    if (!r.begin_object()) return false;
    if (r.peek_ws() != '"') return r.invalid_type("variant identifier");
    if (!r.read_string_view(name)) return false;
    if (!lookup(name, out, error)) return r.fail(error);
    if (!r.colon()) return false;
    if (r.peek_ws() != 'n') return r.invalid_type("unit");
    if (!r.read_literal("null")) return false;
    // After the null, only the closing brace may follow; a second variant key fails.
    c = r.peek_ws();
    if (c == '}') return r.close(), true;
    return r.fail(c == -1 ? "EOF while parsing an object" : "expected value");
  }
  static bool read(TreeReader& r, const Value& v, E& out) {
    std::string error;
    if (v.kind() == Value::Kind::kString) return lookup(v.as_string(), out, error) || r.fail(error);
    if (v.kind() != Value::Kind::kObject) return r.fail(invalid_type(describe(v), "string or map"));
    // The map form must hold exactly one member, the variant name.
    if (v.as_object().size() != 1) return r.fail(invalid_value("map", "map with a single key"));
    const auto& [name, unit] = v.as_object().front();
    if (!lookup(name, out, error)) return r.fail(error);
    if (!unit.is_null()) return r.fail(invalid_type(describe(unit), "unit"));
    return true;
  }
  static void write(Writer& w, E v) { w.string(names[static_cast<size_t>(v)]); }
  static Value to_value(E v) { return Value(names[static_cast<size_t>(v)]); }
};

// ---- records ----

namespace detail {

template <class T>
constexpr size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

// Built at compile time in declaration order; a key's index here is also its bit in seen and the
// index read_member_at dispatches on.
template <class T>
constexpr auto keys_of() {
  return std::apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
      Record<T>::fields);
}

template <class T>
constexpr auto kKeys = keys_of<T>();

template <class T>
std::string struct_text() {
  return "struct " + std::string(Record<T>::name);
}

// A member's default when a key is missing or the array form ends early.
template <class T, size_t I>
constexpr bool has_default() {
  // A record with defaults() gives every member a default, for missing keys and for a short array
  // form alike.
  if constexpr (HasRecordDefault<T>) return true;
  constexpr Rule rule = std::get<I>(Record<T>::fields).rule;
  return rule == Rule::kDefault || rule == Rule::kOptionalDefault;
}

template <class T, size_t... I>
constexpr int first_without_default(size_t from, std::index_sequence<I...>) {
  int found = -1;
  ((found < 0 && I >= from && !has_default<T, I>() ? (found = static_cast<int>(I)) : 0), ...);
  return found;
}

// Missing from the object form: the first required member in declaration order.
template <class T, size_t... I>
constexpr int first_missing(uint64_t seen, std::index_sequence<I...>) {
  int found = -1;
  // Records with defaults() never report a missing key, and optional or defaulted members are
  // never reported.
  if constexpr (!HasRecordDefault<T>) {
    ((found < 0 && !(seen >> I & 1) && std::get<I>(Record<T>::fields).rule == Rule::kRequired
          ? (found = static_cast<int>(I))
          : 0),
     ...);
  }
  return found;
}

template <class T>
int field_index(std::string_view key) {
  // A linear scan over at most 64 keys; -1 means the key is not declared.
  const auto& keys = kKeys<T>;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return static_cast<int>(i);
  return -1;
}

template <class T>
T base() {
  // Every read starts from this value, so members the input leaves out keep it, and a reused
  // output object carries nothing over.
  if constexpr (HasRecordDefault<T>)
    return Record<T>::defaults();
  else
    return T{};
}

template <class T, size_t I, class Reader, class... Args>
bool read_member(Reader& r, T& out, Args&&... args) {
  constexpr auto field = std::get<I>(Record<T>::fields);
  using M = typename std::remove_cvref_t<decltype(field)>::Type;
  // Always overwritten, with an empty word when the member has none, so an earlier member's word
  // never leaks into this one.
  r.type_word = field.type_word;
  // args is the tree value when reading from a tree and nothing when reading text.
  return Codec<M>::read(r, std::forward<Args>(args)..., out.*field.member);
}

template <class T, class Reader, class... Args, size_t... I>
bool read_member_at(size_t index, Reader& r, T& out, std::index_sequence<I...>, Args&&... args) {
  bool ok = false;
  (void)((index == I ? (ok = read_member<T, I>(r, out, std::forward<Args>(args)...), true)
                     : false) ||
         ...);
  return ok;
}

}  // namespace detail

template <class T>
requires IsRecord<T>
struct Codec<T> {
  static constexpr size_t kCount = detail::field_count<T>;
  // seen is a 64-bit mask with one bit per member, which sets this limit.
  static_assert(kCount <= 64, "a record holds at most 64 members");
  using Indexes = std::make_index_sequence<kCount>;

  static std::string short_array_error(size_t index) {
    // The message gives the first position without a default, together with the record's member
    // count.
    return invalid_length(index, with_elements(detail::struct_text<T>(), kCount));
  }

  static bool read(TextReader& r, T& out) {
    int c = r.peek_ws();
    if (c == '{') {
      if (!r.begin_object()) return false;
      // Reset only after the brace is accepted, so members absent from the object keep their base
      // values.
      out = detail::base<T>();
      uint64_t seen = 0;
      bool first = true;
      std::string_view key;
      for (;;) {
        int next = r.next_key(first, key);
        if (next < 0) return false;
        if (next == 0) break;
        int index = detail::field_index<T>(key);
        if (index < 0) {
          if constexpr (SkipsUnknown<T>) {
            // Skipped keys are not marked in seen and never count as duplicates.
            if (!r.colon() || !r.skip_value()) return false;
            continue;
          } else {
            return r.fail_after_ws(unknown_field(key, detail::kKeys<T>));
          }
        }
        // A repeated key fails even though the JSON map codec lets the later value win.
        if (seen >> index & 1) return r.fail_after_ws(duplicate_field(key));
        seen |= uint64_t{1} << index;
        if (!r.colon()) return false;
        if (!detail::read_member_at(static_cast<size_t>(index), r, out, Indexes{})) return false;
      }
      r.close();
      // Reports the first required member in declaration order, whatever order the keys came in.
      int missing = detail::first_missing<T>(seen, Indexes{});
      if (missing >= 0) return r.fail(missing_field(detail::kKeys<T>[missing]));
      return true;
    }
    if (c == '[') {
      if (!r.begin_array()) return false;
      out = detail::base<T>();
      bool first = true;
      // Element i is member i; after kCount elements, end_fixed_array decides whether the array
      // closes there, and it refuses extra elements.
      for (size_t i = 0; i < kCount; ++i) {
        int next = r.next_element(first);
        if (next < 0) return false;
        // The array ended early, so every member from i on needs a default.
        if (next == 0) {
          r.close();
          int missing = detail::first_without_default<T>(i, Indexes{});
          if (missing >= 0) return r.fail(short_array_error(static_cast<size_t>(missing)));
          return true;
        }
        if (!detail::read_member_at(i, r, out, Indexes{})) return false;
      }
      return r.end_fixed_array();
    }
    return r.invalid_type(detail::struct_text<T>());
  }

  static bool read(TreeReader& r, const Value& v, T& out) {
    if (v.kind() == Value::Kind::kObject) {
      out = detail::base<T>();
      uint64_t seen = 0;
      for (const auto& [key, item] : v.as_object()) {
        int index = detail::field_index<T>(key);
        if (index < 0) {
          if constexpr (SkipsUnknown<T>) continue;
          return r.fail(unknown_field(key, detail::kKeys<T>));
        }
        if (seen >> index & 1) return r.fail(duplicate_field(key));
        seen |= uint64_t{1} << index;
        if (!detail::read_member_at(static_cast<size_t>(index), r, out, Indexes{}, item))
          return false;
      }
      int missing = detail::first_missing<T>(seen, Indexes{});
      if (missing >= 0) return r.fail(missing_field(detail::kKeys<T>[missing]));
      return true;
    }
    if (v.kind() == Value::Kind::kArray) {
      const Value::Array& items = v.as_array();
      out = detail::base<T>();
      for (size_t i = 0; i < kCount; ++i) {
        // The array is shorter than the record, which is accepted only if the remaining members
        // all have defaults.
        if (i == items.size()) {
          int missing = detail::first_without_default<T>(i, Indexes{});
          if (missing >= 0) return r.fail(short_array_error(static_cast<size_t>(missing)));
          return true;
        }
        if (!detail::read_member_at(i, r, out, Indexes{}, items[i])) return false;
      }
      if (items.size() > kCount) {
        // Three items for a two-member record fail with length 3; command values ask for fewer
        // elements, and buffered content states the expected count.
        return r.fail(invalid_length(items.size(), r.input == TreeReader::Input::kValue
                                                       ? std::string("fewer elements in array")
                                                       : elements_in_sequence(kCount)));
      }
      return true;
    }
    return r.fail(invalid_type(describe(v), detail::struct_text<T>()));
  }

  // Always writes the object form, in declaration order, never the array form.
  static void write(Writer& w, const T& v) {
    w.begin_object();
    write_members(w, v, Indexes{});
    w.end_object();
  }

  static Value to_value(const T& v) {
    Value::Object members;
    members.reserve(kCount);
    value_members(members, v, Indexes{});
    Value out(std::move(members));
    // Sorted by key, so to_value's order can differ from the declaration order write uses.
    out.sort_members();
    return out;
  }

 private:
  // Whether a member is written at all: absent optionals are left out unless written as null.
  template <size_t I>
  static bool present(const T& v) {
    constexpr auto f = std::get<I>(Record<T>::fields);
    // Decided at compile time: only optional members without written_as_null may be left out, and
    // required or defaulted members are always written.
    if constexpr (f.is_optional() && !f.null_when_absent)
      return (v.*f.member).has_value();
    else
      return true;
  }
  template <size_t... I>
  static void write_members(Writer& w, const T& v, std::index_sequence<I...>) {
    // The index arrives as an integral_constant, so each field stays usable as a constexpr value
    // inside the lambda.
    auto one = [&](auto index) {
      constexpr auto f = std::get<decltype(index)::value>(Record<T>::fields);
      using M = typename std::remove_cvref_t<decltype(f)>::Type;
      if (!present<decltype(index)::value>(v)) return;
      w.plain_key(f.key);
      Codec<M>::write(w, v.*f.member);
    };
    (one(std::integral_constant<size_t, I>{}), ...);
  }
  template <size_t... I>
  static void value_members(Value::Object& members, const T& v, std::index_sequence<I...>) {
    auto one = [&](auto index) {
      constexpr auto f = std::get<decltype(index)::value>(Record<T>::fields);
      using M = typename std::remove_cvref_t<decltype(f)>::Type;
      if (!present<decltype(index)::value>(v)) return;
      members.emplace_back(std::string(f.key), Codec<M>::to_value(v.*f.member));
    };
    (one(std::integral_constant<size_t, I>{}), ...);
  }
};

// ---- entry points ----

template <class T>
Result<T> from_text(std::string_view text) {
  TextReader reader(text);
  T out{};
  // finish() runs only after a successful read, and either failure returns the reader's stored
  // message.
  if (!Codec<T>::read(reader, out) || !reader.finish()) return fail(reader.error());
  return out;
}

// Reads a record from a file's text, then runs its check; the first failure is the answer.
template <class T, class Check>
Result<T> from_text_checked(std::string_view text, Check&& check) {
  Result<T> record = from_text<T>(text);
  if (!record) return record;
  // The check receives the record by reference and may change it before it is returned; its
  // failure replaces the record.
  if (Status valid = check(*record); !valid) return valid.failure();
  return record;
}

template <class T>
Result<T> from_tree(const Value& value, TreeReader::Input input) {
  TreeReader reader;
  reader.input = input;
  // Starts from T{}, but a record read replaces it with its base value at once.
  T out{};
  if (!Codec<T>::read(reader, value, out)) return fail(std::move(reader.error));
  return out;
}

// Command arguments: a JSON value.
template <class T>
Result<T> from_value(const Value& value) {
  // Compared with from_content, only the wording of the too-long-array message differs.
  return from_tree<T>(value, TreeReader::Input::kValue);
}

// Change-request members and the habit log after buffering.
template <class T>
Result<T> from_content(const Value& value) {
  return from_tree<T>(value, TreeReader::Input::kContent);
}

template <class T>
Value to_value(const T& value) {
  return Codec<T>::to_value(value);
}

template <class T>
void write_compact(std::string& out, const T& value) {
  // Writes to the end of out, keeping whatever was already there.
  Writer w(out, Writer::Style::kCompact);
  Codec<T>::write(w, value);
}

template <class T>
std::string to_compact(const T& value) {
  std::string out;
  write_compact(out, value);
  return out;
}

template <class T>
void write_pretty(std::string& out, const T& value) {
  // Like write_compact, this appends to out and keeps its earlier text.
  Writer w(out, Writer::Style::kPretty);
  Codec<T>::write(w, value);
}

template <class T>
std::string to_pretty(const T& value) {
  std::string out;
  write_pretty(out, value);
  return out;
}

}  // namespace tolvik::json
