// Matching a text reader's message: its words, its line and one of the columns it may name
// (a fault found after a member was read may point at the member's end or past white space).
#pragma once

#include <initializer_list>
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

}  // namespace tolvik::testing
