// The stored Google sign-in: unknown keys are skipped, the rest is strict.
#include <gtest/gtest.h>

#include "records/credentials.hpp"

namespace tolvik {
namespace {

TEST(Credentials, Reading) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // 5000 nested brackets are far deeper than the nesting allowed for known members, so this value
  // can only read if unknown values are skipped without that limit.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // Missing-field errors point at the closing brace, so their column equals the text length:
  // `{"account":"a"}` is 15 bytes and is reported at column 15. Missing fields are named in
  // declaration order, so clientId comes before the others. The array form reads four elements,
  // because the fifth (scope) may be left off. Three elements give a length error, and a sixth is
  // reported as trailing characters instead.
  for (
      const Case& c : std::vector<Case>{
          {"extra key skipped, scope empty",
           R"({"clientId":"c","clientSecret":"s","refreshToken":"r","account":"a","x":{"y":[1,"z"]}})",
           ""},
          {"deep unknown value is skipped without a nesting limit",
           R"({"clientId":"c","clientSecret":"s","refreshToken":"r","account":"a","x":)" + deep +
               "}",
           ""},
          {"malformed unknown value", R"({"clientId":"c","x":[1,}, "clientSecret":"s"})",
           "expected value at line 1 column 24"},
          {"unknown value cut short", R"({"x":{"a":)",
           "EOF while parsing a value at line 1 column 10"},
          {"missing account", R"({"clientId":"c","clientSecret":"s","refreshToken":"r"})",
           "missing field `account` at line 1 column 54"},
          {"missing reported in order", R"({"account":"a"})",
           "missing field `clientId` at line 1 column 15"},
          {"duplicate", R"({"clientId":"c","clientId":"d"})",
           "duplicate field `clientId` at line 1 column 26"},
          {"array form without scope", R"(["c","s","r","a"])", ""},
          {"array form too short", R"(["c","s","r"])",
           "invalid length 3, expected struct Credentials with 5 elements at line 1 column 13"},
          {"array form too long", R"(["c","s","r","a","p","x"])",
           "trailing characters at line 1 column 22"},
          {"known nesting still limited", R"({"clientId":)" + std::string(200, '['),
           "invalid type: sequence, expected a string at line 1 column 13"},
      }) {
    SCOPED_TRACE(c.name);
    // An empty expected error stands for a successful read, so success and each message are
    // checked with one comparison.
    auto read = parse_credentials_text(c.text);
    EXPECT_EQ(read.ok() ? "" : read.error(), c.error);
  }
}

TEST(Credentials, ReadsMembersAndScope) {
  // Member order in the object does not matter, and the unknown "extra" with a null value is
  // skipped.
  auto read = parse_credentials_text(
      R"({"scope":"cal","account":"a","clientId":"c","extra":null,"clientSecret":"s","refreshToken":"r"})");
  ASSERT_TRUE(read.ok()) << read.error();
  // Credentials compares member-wise here in the order clientId, clientSecret, refreshToken,
  // account, scope.
  EXPECT_EQ(*read, (Credentials{"c", "s", "r", "a", "cal"}));
  auto positional = parse_credentials_text(R"(["c","s","r","a"])");
  ASSERT_TRUE(positional.ok());
  // A positional read without the fifth element leaves scope as the empty string.
  EXPECT_EQ(positional->scope, "");
}

}  // namespace
}  // namespace tolvik
