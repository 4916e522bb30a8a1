// The writers: escapes, float layout, compact and pretty text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/interface.hpp"
#include "records/json/declare.hpp"

namespace tolvik {
namespace {

TEST(JsonWrite, FloatLayout) {
  struct Case {
    const char* name;
    double value;
    const char* text;
  };
  // Numbers are written in plain decimal with a ".0" when whole up to 16 digits.
  // 1234567890123456.0 stays plain, while 1e16 with 17 digits switches to exponent form without a
  // "+" or ".0". Small numbers stay plain down to 1e-5 and use an exponent from 1e-7. Digits are
  // the shortest that read back the same (0.3, not 0.29999…). Non-finite values become null.
  for (const Case& c : std::vector<Case>{
           {"whole", 16.0, "16.0"},
           {"zero", 0.0, "0.0"},
           {"negative zero", -0.0, "-0.0"},
           {"fraction", 0.05, "0.05"},
           {"shortest digits", 0.3, "0.3"},
           {"one third", 1.0 / 3, "0.3333333333333333"},
           {"largest plain", 1e15, "1000000000000000.0"},
           {"sixteen digits", 1234567890123456.0, "1234567890123456.0"},
           {"first exponent", 1e16, "1e16"},
           {"large", 1e21, "1e21"},
           {"large with digits", 1.5e300, "1.5e300"},
           {"smallest plain", 1e-5, "0.00001"},
           {"first small exponent", 1e-7, "1e-7"},
           {"small with digits", 1.5e-7, "1.5e-7"},
           {"negative", -2.5, "-2.5"},
           {"beyond u64", 18446744073709551616.0, "1.8446744073709552e19"},
           {"not a number", std::nan(""), "null"},
           {"infinite", INFINITY, "null"},
           {"negative infinite", -INFINITY, "null"},
       }) {
    SCOPED_TRACE(c.name);
    std::string out;
    json::append_float(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

TEST(JsonWrite, NotFiniteIsNull) {
  const std::vector<double> values{std::nan(""), INFINITY, -INFINITY, 1.0};
  // to_compact, to_pretty and the Value path all write non-finite numbers as null.
  EXPECT_EQ(json::to_compact(values), "[null,null,null,1.0]");
  EXPECT_EQ(json::to_pretty(values), "[\n  null,\n  null,\n  null,\n  1.0\n]");
  EXPECT_EQ(json::to_compact_text(json::to_value(values)), "[null,null,null,1.0]");
  // A value built in code and found where another type is due is described as written.
  for (const double odd : {std::nan(""), -HUGE_VAL}) {
    // The value is kept as a floating-point value, which describe shows as null, and that wording
    // carries into type errors.
    const json::Value found(odd);
    EXPECT_EQ(json::describe(found), "floating point `null`");
    EXPECT_EQ(json::to_compact_text(found), "null");
    auto read = json::from_value<uint32_t>(found);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "invalid type: floating point `null`, expected u32");
  }
}

TEST(JsonWrite, Escapes) {
  std::string text = "q\" s\\ /\b\f\n\r\t";
  // The NUL byte is added separately because a string built from the literal would stop at it.
  text.push_back('\0');
  text += "\x1f\x7f\xC3\xA9\u203A";
  EXPECT_EQ(json::to_compact(text),
            "\"q\\\" s\\\\ /\\b\\f\\n\\r\\t\\u0000\\u001f\x7f\xC3\xA9\u203A\"");
}

TEST(JsonWrite, ReadWriteRoundTripsEscapedText) {
  // The text mixes a tab, quotes, a four-byte character and the control byte 0x01, so every kind
  // of escape and raw byte must come back exactly.
  std::string original = "tab\there \"quoted\" \xF0\x9F\x98\x80 \x01";
  auto back = json::from_text<std::string>(json::to_compact(original));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, original);
}

TEST(JsonWrite, MapsInByteOrderAndPrettyLayout) {
  std::map<std::string, std::vector<std::string>> log{
      {"9", {"a"}}, {"10", {}}, {"\xC3\xA9", {"b", "c"}}};
  // Keys are ordered by byte, so "10" sorts before "9", and é, starting with byte 0xC3, comes
  // last.
  EXPECT_EQ(json::to_compact(log), R"({"10":[],"9":["a"],"é":["b","c"]})");
  EXPECT_EQ(json::to_pretty(log),
            "{\n  \"10\": [],\n  \"9\": [\n    \"a\"\n  ],\n  \"\xC3\xA9\": [\n    \"b\",\n    "
            "\"c\"\n  ]\n}");
  // An empty map prints as {} even in pretty form.
  EXPECT_EQ(json::to_pretty(std::map<std::string, int64_t>{}), "{}");
}

TEST(JsonWrite, InterfaceReplies) {
  // An absent account is written as null, whereas serialize_mutation_result_json leaves absent
  // members out.
  EXPECT_EQ(serialize_google_status_json(GoogleStatus{true, false, std::nullopt, true}),
            R"({"supported":true,"connected":false,"account":null,"tasks":true})");
  EXPECT_EQ(serialize_google_status_json(GoogleStatus{true, true, "me@example.org", false}),
            R"({"supported":true,"connected":true,"account":"me@example.org","tasks":false})");
  EXPECT_EQ(serialize_data_issue_json(DataIssue{"watcher", "No \"folder\""}),
            R"({"file":"watcher","message":"No \"folder\""})");
  // The JSON value form sorts keys, so later text lists them alphabetically.
  EXPECT_EQ(json::to_compact_text(json::to_value(ConflictCopy{"a (1).json", "a.json"})),
            R"({"canonical":"a.json","file":"a (1).json"})");
}

}  // namespace
}  // namespace tolvik
