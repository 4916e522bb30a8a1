/*
 * Checks the messages validate_preferences returns: an empty folder or one holding a NUL byte is
 * refused before the features are looked at, while a single space passes.
 */
#include "records/preferences.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(Preferences, CheckMessages) {
  struct Case {
    const char* name;
    std::string folder;
    bool bad_features;
    const char* message;  // nullptr: passes
  } cases[] = {
      {"a folder", "/home/me/Tolvik", false, nullptr},
      {"a single space", " ", false, nullptr},
      {"empty folder beats faulty features", "", true, "Choose a data folder"},
      {"folder holding NUL", std::string("/a\0b", 4), false, "Choose a data folder"},
      {"faulty features", "/data", true, "Radar: days ahead must be 1\u2013365"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Preferences p{c.folder, true, false, false, "CommandOrControl+Shift+F"};
    // A days-ahead value of zero is outside the 1–365 range that the radar allows.
    if (c.bad_features) p.features.radar.days_ahead = 0;
    const Status status = validate_preferences(p);
    EXPECT_EQ(status.ok() ? std::string() : status.error(), c.message ? c.message : "");
  }
}

}  // namespace
}  // namespace tolvik
