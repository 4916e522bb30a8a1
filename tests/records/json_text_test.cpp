// The JSON text reader: syntax messages, type messages and their positions.
#include <gtest/gtest.h>

#include "records/json/declare.hpp"

namespace tolvik {
namespace {

struct Day {
  uint32_t count = 0;
  uint32_t minutes = 0;
};

struct Timer {
  std::string kind;
  uint32_t minutes = 0;
  int64_t started = 0;
  std::vector<std::string> tags;
  std::optional<std::string> task;
};

struct Defaults {
  // These initializers differ from default_defaults(), which returns 9 and "Nine". The cases below
  // only check that empty input reads, not which set of values fills the record.
  uint32_t rows = 7;
  std::string title = "Time";
};

Defaults default_defaults() {
  return Defaults{9, "Nine"};
}

struct Numbers {
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  int64_t i64 = 0;
  double f64 = 0;
};

}  // namespace
}  // namespace tolvik

template <>
struct tolvik::json::Record<tolvik::Day> {
  static constexpr std::string_view name = "Day";
  static constexpr auto fields = std::tuple{
      required("count", &Day::count),
      required("minutes", &Day::minutes),
  };
};

template <>
struct tolvik::json::Record<tolvik::Timer> {
  static constexpr std::string_view name = "Timer";
  static constexpr auto fields = std::tuple{
      required("kind", &Timer::kind),       required("minutes", &Timer::minutes),
      required("started", &Timer::started), defaulted("tags", &Timer::tags),
      optional("task", &Timer::task),
  };
};

template <>
struct tolvik::json::Record<tolvik::Defaults> {
  static constexpr std::string_view name = "Defaults";
  static constexpr auto fields = std::tuple{
      defaulted("rows", &Defaults::rows),
      defaulted("title", &Defaults::title),
  };
  static Defaults defaults() { return default_defaults(); }
};

template <>
struct tolvik::json::Record<tolvik::Numbers> {
  static constexpr std::string_view name = "Numbers";
  static constexpr auto fields = std::tuple{
      defaulted("u32", &Numbers::u32),
      defaulted("u64", &Numbers::u64),
      defaulted("i64", &Numbers::i64),
      defaulted("f64", &Numbers::f64),
  };
};

namespace tolvik {
namespace {

struct Case {
  const char* name;
  std::string text;
  // An empty message marks a case that must read.
  std::string error;  // empty: reads
};

template <class T>
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::from_text<T>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << read.error();
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

TEST(JsonText, SyntaxMessagesAndPositions) {
  expect_cases<json::Value>({
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"only white space", " \n\t", "EOF while parsing a value at line 2 column 1"},
      {"byte order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"misspelt literal", "[tru]", "expected ident at line 1 column 5"},
      {"literal cut short", "nul", "EOF while parsing a value at line 1 column 3"},
      {"plus sign", "+1", "expected value at line 1 column 1"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"bare minus", "-x", "invalid number at line 1 column 2"},
      {"point without digits", "1.]", "invalid number at line 1 column 3"},
      {"starts with a point", ".5", "expected value at line 1 column 1"},
      {"NaN", "NaN", "expected value at line 1 column 1"},
      {"exponent without digits", "1e+", "invalid number at line 1 column 3"},
      {"bare minus at the end", "[-", "invalid number at line 1 column 2"},
      {"point at the end", "1.", "invalid number at line 1 column 2"},
      {"beyond the float range", "[1e400]", "number out of range at line 1 column 6"},
      {"long integer beyond range", "1" + std::string(400, '0'),
       "number out of range at line 1 column 401"},
      {"underflow reads as zero", "1e-400", ""},
      {"control character", "\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"invalid escape", R"("\x")", "invalid escape at line 1 column 3"},
      {"lone trailing surrogate", R"("\udc00")",
       "lone leading surrogate in hex escape at line 1 column 7"},
      {"leading surrogate alone", R"("\ud800x")",
       "unexpected end of hex escape at line 1 column 8"},
      {"leading surrogate with a wrong partner", R"("\ud800\u0041")",
       "lone leading surrogate in hex escape at line 1 column 13"},
      {"surrogate pair", R"("\ud83d\ude00")", ""},
      {"hex escape cut short", R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {"text ends in a string", "\"abc", "EOF while parsing a string at line 1 column 4"},
      {"text ends after a two-byte character", "\"caf\xC3\xA9",
       "EOF while parsing a string at line 1 column 6"},
      {"text ends after a four-byte character", "[\"\xF0\x9F\x98\x80",
       "EOF while parsing a string at line 1 column 6"},
      {"text ends after an escape and a character", "\"\\n\xE2\x80\xBA",
       "EOF while parsing a string at line 1 column 6"},
      {"text ends inside a character", "\"caf\xC3",
       "invalid unicode code point at line 1 column 5"},
      {"stray continuation byte", "\"a\x80\"", "invalid unicode code point at line 1 column 3"},
      {"invalid UTF-8 in a string", "\"a\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"invalid UTF-8 outside a string", "\xC0", "invalid unicode code point at line 1 column 1"},
      {"overlong encoding", "\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
      {"encoded surrogate", "\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"NUL byte in a string", std::string("\"a\0\"", 4),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
      {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"trailing comma in object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"trailing comma in array", "[1,\n]", "trailing comma at line 2 column 1"},
      {"no comma in array", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"no comma in object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"text ends in an array", "[1,2", "EOF while parsing a list at line 1 column 4"},
      {"text ends after a comma", "[1,", "EOF while parsing a value at line 1 column 3"},
      {"text ends in an object", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"text ends before a colon", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"trailing characters", "{}x", "trailing characters at line 1 column 3"},
      {"127 levels", std::string(127, '[') + std::string(127, ']'), ""},
      {"128 levels", std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
  });
}

TEST(JsonText, RecordMessagesAndPositions) {
  expect_cases<Day>({
      {"object", R"({"count":1,"minutes":25})", ""},
      {"array", "[1,25]", ""},
      {"missing field", R"({"count":1})", "missing field `minutes` at line 1 column 11"},
      {"unknown field", R"({"count":1,"minute":2})",
       "unknown field `minute`, expected `count` or `minutes` at line 1 column 19"},
      {"duplicate field", R"({"count":1,"count":2})",
       "duplicate field `count` at line 1 column 18"},
      {"unknown field wins over missing ones", R"({"x":1})",
       "unknown field `x`, expected `count` or `minutes` at line 1 column 4"},
      {"short array", "[1]",
       "invalid length 1, expected struct Day with 2 elements at line 1 column 3"},
      {"extra element", "[1,2,3]", "trailing characters at line 1 column 6"},
      {"extra comma", "[1,2,]", "trailing comma at line 1 column 6"},
      {"not a record", "\"day\"",
       "invalid type: string \"day\", expected struct Day at line 1 column 5"},
      {"null", "null", "invalid type: null, expected struct Day at line 1 column 4"},
      {"string member", R"({"count":"1"})",
       "invalid type: string \"1\", expected u32 at line 1 column 12"},
      {"found text is shown escaped", R"({"count":"a\"\\\n\u0001\u007f\u0085\u00e9"})",
       "invalid type: string \"a\\\"\\\\\\n\\u{1}\\u{7f}\\u{85}\u00e9\", expected u32 at line 1 "
       "column 42"},
      {"escaped key", R"({"c\u006funt":1,"minutes":2})", ""},
  });
  // In array form an optional member still needs its element. Four elements fail against the five
  // expected, while a null fifth element reads as absent.
  expect_cases<Timer>({
      {"optional member missing from object", R"({"kind":"focus","minutes":25,"started":1})", ""},
      {"optional member needs its element", R"(["focus",25,1,[]])",
       "invalid length 4, expected struct Timer with 5 elements at line 1 column 17"},
      {"optional member given null", R"(["focus",25,1,[],null])", ""},
      {"text member given null", R"({"kind":null})",
       "invalid type: null, expected a string at line 1 column 12"},
      // A container where another type is due is reported at its first character.
      {"list given a map", R"({"tags":{}})",
       "invalid type: map, expected a sequence at line 1 column 9"},
      {"text given a list", "{\"kind\":\n  [1, 2]}",
       "invalid type: sequence, expected a string at line 2 column 3"},
  });
  // Every Defaults member is defaulted, so an empty object or an empty array reads. Text after the
  // record is still rejected.
  expect_cases<Defaults>({
      {"record default from an object", "{}", ""},
      {"record default from an array", "[]", ""},
      {"trailing characters after the record", "{}x", "trailing characters at line 1 column 3"},
  });
}

TEST(JsonText, NumberMembers) {
  // 4294967296 is one above the u32 maximum, so it is a value error. An exponent makes a number a
  // float even when whole, so 1e3 is a type error shown as 1000.0, while -0 reads as 0.
  // 18446744073709551616 is too big for any integer, so it becomes a float and gives a type error.
  // 9223372036854775808 still fits an unsigned integer and gives a value error for i64, but one
  // below the i64 minimum falls to a float.
  expect_cases<Numbers>({
      {"u32 above range", R"({"u32":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
      {"u32 negative", R"({"u32":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 9"},
      {"u32 float", R"({"u32":1.0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 10"},
      {"u32 exponent", R"({"u32":1e3})",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 10"},
      {"u32 minus zero", R"({"u32":-0})", ""},
      {"u64 beyond 64 bits", R"({"u64":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 27"},
      {"i64 lowest", R"({"i64":-9223372036854775808})", ""},
      {"i64 above range", R"({"i64":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 26"},
      {"i64 below range", R"({"i64":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 27"},
      {"f64 from an integer", R"({"f64":16})", ""},
      {"f64 from a string", R"({"f64":"x"})",
       "invalid type: string \"x\", expected f64 at line 1 column 10"},
  });
  auto read = json::from_text<Numbers>(R"({"f64":16,"i64":-5})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->f64, 16.0);
  // The integer 16 read into a double is written back as 16.0, and members come out in declaration
  // order whatever order they were read in.
  EXPECT_EQ(json::to_compact(*read), R"({"u32":0,"u64":0,"i64":-5,"f64":16.0})");
}

}  // namespace
}  // namespace tolvik
