// Reading records from a JSON value and from buffered content.
#include <gtest/gtest.h>

#include "records/json/declare.hpp"

namespace tolvik {
namespace {

struct Pair {
  std::string name;
  uint32_t minutes = 0;
};

struct Holder {
  std::string title = "Daily";
  std::vector<uint32_t> options{25, 50};
  std::map<std::string, uint32_t> thresholds;
  uint64_t days = 7;
};

Holder default_holder() {
  return Holder{};
}

enum class Mode { kDay, kNight, kAuto };

struct Themed {
  Mode mode = Mode::kNight;
};

}  // namespace
}  // namespace tolvik

template <>
struct tolvik::json::Record<tolvik::Pair> {
  static constexpr std::string_view name = "Pair";
  static constexpr auto fields = std::tuple{
      required("name", &Pair::name),
      required("minutes", &Pair::minutes),
  };
};

template <>
struct tolvik::json::Record<tolvik::Holder> {
  static constexpr std::string_view name = "Holder";
  static constexpr auto fields = std::tuple{
      defaulted("title", &Holder::title),
      defaulted("options", &Holder::options),
      defaulted("thresholds", &Holder::thresholds),
      defaulted("days", &Holder::days).with_type_word("usize"),
  };
  static Holder defaults() { return default_holder(); }
};

template <>
struct tolvik::json::Enum<tolvik::Mode> {
  static constexpr std::array<std::string_view, 3> names{"day", "night", "auto"};
};

template <>
struct tolvik::json::Record<tolvik::Themed> {
  static constexpr std::string_view name = "Themed";
  static constexpr auto fields = std::tuple{defaulted("mode", &Themed::mode)};
};

namespace tolvik {
namespace {

// On a parse failure this records a test failure and returns a default Value, so from_value still
// runs and the case's message is still compared.
json::Value value_of(std::string_view text) {
  auto parsed = json::parse_value(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? *parsed : json::Value();
}

// Content from parse_content keeps keys in text order, duplicates included, unlike parse_value.
json::Value content_of(std::string_view text) {
  auto parsed = json::parse_content(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? *parsed : json::Value();
}

struct Case {
  const char* name;
  const char* text;
  const char* from_value;    // message, or "" when it reads
  const char* from_content;  // the same for buffered content
};

template <class T>
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto by_value = json::from_value<T>(value_of(c.text));
    auto by_content = json::from_content<T>(content_of(c.text));
    // Neither path carries positions, so the same case can expect different messages from the two
    // forms.
    EXPECT_EQ(by_value.ok() ? "" : by_value.error(), c.from_value);
    EXPECT_EQ(by_content.ok() ? "" : by_content.error(), c.from_content);
  }
}

TEST(JsonTree, RecordMessagesHaveNoPosition) {
  // Only the content form reports the unknown "zz". From the value, the bad minutes member is what
  // fails. The value keeps the last of repeated keys and reads, while content reports the
  // duplicate. The two forms word the long-array message differently. A bad element is reported
  // before the array's length is checked.
  expect_cases<Pair>({
      {"object", R"({"name":"a","minutes":1})", "", ""},
      {"array", R"(["a",1])", "", ""},
      {"missing", R"({"name":"a"})", "missing field `minutes`", "missing field `minutes`"},
      {"unknown", R"({"zz":1,"minutes":"x"})", "invalid type: string \"x\", expected u32",
       "unknown field `zz`, expected `name` or `minutes`"},
      {"duplicate key: the value keeps the last", R"({"name":"a","name":"b","minutes":1})", "",
       "duplicate field `name`"},
      {"short array", R"(["a"])", "invalid length 1, expected struct Pair with 2 elements",
       "invalid length 1, expected struct Pair with 2 elements"},
      {"long array", R"(["a",1,2])", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
      {"fault inside wins over length", R"(["a","b",2])",
       "invalid type: string \"b\", expected u32", "invalid type: string \"b\", expected u32"},
      {"not a record", "3", "invalid type: integer `3`, expected struct Pair",
       "invalid type: integer `3`, expected struct Pair"},
      {"negative", R"(["a",-1])", "invalid value: integer `-1`, expected u32",
       "invalid value: integer `-1`, expected u32"},
      {"float", R"(["a",25.0])", "invalid type: floating point `25.0`, expected u32",
       "invalid type: floating point `25.0`, expected u32"},
  });
  // All Holder members are defaulted, so the array form may stop after any element, as "one
  // element of four" shows. with_type_word("usize") replaces u64 in the message for days.
  expect_cases<Holder>({
      {"record default", "{}", "", ""},
      {"record default from an array", "[]", "", ""},
      {"one element of four", R"(["x", [1]])", "", ""},
      {"map given an array", R"({"thresholds":[]})", "invalid type: sequence, expected a map",
       "invalid type: sequence, expected a map"},
      {"renamed type word", R"({"days":-1})", "invalid value: integer `-1`, expected usize",
       "invalid value: integer `-1`, expected usize"},
      {"one element too many", R"(["x",[],{},7,1])",
       "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
  });
  // A mode is either its plain name or a map with exactly one name whose value is null. Names
  // match exactly, so "Night" is unknown.
  expect_cases<Themed>({
      {"name", R"({"mode":"auto"})", "", ""},
      {"unit object", R"({"mode":{"auto":null}})", "", ""},
      {"unknown name", R"({"mode":"Night"})",
       "unknown variant `Night`, expected one of `day`, `night`, `auto`",
       "unknown variant `Night`, expected one of `day`, `night`, `auto`"},
      {"value not null", R"({"mode":{"auto":1}})", "invalid type: integer `1`, expected unit",
       "invalid type: integer `1`, expected unit"},
      {"two names", R"({"mode":{"day":null,"night":null}})",
       "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key"},
      {"number", R"({"mode":1})", "invalid type: integer `1`, expected string or map",
       "invalid type: integer `1`, expected string or map"},
  });
}

TEST(JsonTree, HolderReadsGivenMembersOverTheDefault) {
  // Given members replace their defaults rather than add to them: options becomes [5], not 25, 50,
  // 5. The absent title stays "Daily".
  auto read = json::from_value<Holder>(value_of(R"({"options":[5],"thresholds":{"b":2,"a":1}})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->title, "Daily");
  EXPECT_EQ(read->options, std::vector<uint32_t>{5});
  // The thresholds map is written sorted by key and the absent days keeps its 7.
  EXPECT_EQ(json::to_compact(*read),
            R"({"title":"Daily","options":[5],"thresholds":{"a":1,"b":2},"days":7})");
}

TEST(JsonTree, EnumerationFromText) {
  struct TextCase {
    const char* name;
    const char* text;
    const char* error;
  };
  // Read from text, an empty object or a null mode is reported as "expected value", unlike the
  // messages the value and content forms give for other bad modes.
  for (const TextCase& c : std::vector<TextCase>{
           {"unit object", R"({"mode":{"auto":null}})", ""},
           {"unknown", R"({"mode":"Night"})",
            "unknown variant `Night`, expected one of `day`, `night`, `auto` at line 1 column 15"},
           {"not unit", R"({"mode":{"auto":1}})",
            "invalid type: integer `1`, expected unit at line 1 column 17"},
           {"empty object", R"({"mode":{}})", "expected value at line 1 column 10"},
           {"null", R"({"mode":null})", "expected value at line 1 column 9"},
       }) {
    SCOPED_TRACE(c.name);
    auto read = json::from_text<Themed>(c.text);
    EXPECT_EQ(read.ok() ? "" : read.error(), c.error);
  }
}

TEST(JsonTree, ValueKeepsLastOfRepeatedKeysInKeyOrderAndContentKeepsOrder) {
  // The value form keeps one entry per key, the last one given, and writes keys sorted.
  EXPECT_EQ(json::to_compact_text(value_of(R"({"b":1,"a":[true,null],"b":2})")),
            R"({"a":[true,null],"b":2})");
  // The content form keeps both "b" entries in text order, and the integer -0 is written as 0.
  EXPECT_EQ(json::to_compact_text(content_of(R"({"b":1,"a":-0,"b":2.5})")),
            R"({"b":1,"a":0,"b":2.5})");
  EXPECT_EQ(
      json::to_pretty_text(value_of(R"({"a":[],"b":{},"c":[1,{"d":null}]})")),
      "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    {\n      \"d\": null\n    }\n  ]\n}");
}

}  // namespace
}  // namespace tolvik
