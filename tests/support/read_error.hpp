// Matching a text reader's message: its words, its line and one of the columns it may name
// (a fault found after a member was read may point at the member's end or past white space).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tolvik::testing {

inline ::testing::AssertionResult is_read_error(const std::string& error, std::string_view message,
                                                int line, std::initializer_list<int> columns) {
  for (const int column : columns) {
    const std::string expected = std::string(message) + " at line " + std::to_string(line) +
                                 " column " + std::to_string(column);
    if (error == expected) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "message \"" << error << "\" is not \"" << message << "\" at line " << line
         << " and one of the allowed columns";
}

// A text a reader refuses, with the message it gives and where it says it stopped (line 0: a
// message without a position, matched as it stands).
struct ReadErrorCase {
  const char* name;
  std::string text;
  std::string message;
  int line = 0;
  std::initializer_list<int> columns = {};
};

// Reads each case's text with `read` and expects the case's failure.
template <class Read>
void expect_read_errors(std::span<const ReadErrorCase> cases, Read read) {
  for (const ReadErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = read(c.text);
    if (result.ok()) {
      ADD_FAILURE() << "read without an error";
    } else if (c.line == 0) {
      EXPECT_EQ(result.error(), c.message);
    } else {
      EXPECT_TRUE(is_read_error(result.error(), c.message, c.line, c.columns));
    }
  }
}

}  // namespace tolvik::testing
