/*
 * Checks that app_data_directory picks the per-application data folder from XDG_DATA_HOME and
 * HOME, one case per environment setup. The TestHome object puts both variables back when the test
 * ends. Each case sets both variables itself before the call, so no case depends on the one before
 * it.
 */
#include "platform/posix/app_dirs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

TEST(AppDataDirectory, FollowsTheXdgRules) {
  testing::TestHome home;  // restores the variables afterwards
  struct Case {
    std::string name;
    const char* data_home;  // nullptr: unset
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"absolute XDG_DATA_HOME", "/srv/data", "/home/ada", "/srv/data/app.tolvik.desktop"},
      {"relative XDG_DATA_HOME is ignored", "data", "/home/ada",
       "/home/ada/.local/share/app.tolvik.desktop"},
      {"unset XDG_DATA_HOME", nullptr, "/home/ada", "/home/ada/.local/share/app.tolvik.desktop"},
      {"empty XDG_DATA_HOME", "", "/home/ada", "/home/ada/.local/share/app.tolvik.desktop"},
      {"no home at all", nullptr, "", "HOME is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.data_home) {
      ::setenv("XDG_DATA_HOME", c.data_home, 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("HOME", c.home, 1);
    const Result<Path> directory = app_data_directory();
    // One comparison covers both outcomes: a success is compared by its path text and a failure by
    // its error message, which is why the last case expects an error text.
    EXPECT_EQ(directory ? directory->string() : directory.error(), c.expected);
  }
}

}  // namespace
}  // namespace tolvik
