/*
 * Tests the XDG autostart helpers. desktop_exec_value quotes a program path for an Exec key, and
 * autostart_program picks which path to start from argv[0] and /proc/self/exe. A round trip, with
 * XDG_CONFIG_HOME pointed at a temporary folder, checks that enable writes the entry and disable
 * removes it. The last test changes the process environment and restores it at its end.
 */
#include "platform/linux/xdg_autostart.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tolvik::linux_desktop {
namespace {

TEST(XdgAutostart, ExecValueRunsExactlyTheProgram) {
  struct Case {
    const char* name;
    std::string program;
    std::string expected;
  };
  // The path is wrapped in double quotes. Each $, ` and " gets a backslash and a backslash becomes
  // two, then every backslash is doubled once more, giving \\$ and four backslashes for one. % is
  // doubled so it is not read as a field code.
  const Case cases[] = {
      {"plain path", "/usr/bin/tolvik", R"("/usr/bin/tolvik")"},
      {"blank in the path", "/opt/my apps/tolvik", R"("/opt/my apps/tolvik")"},
      {"reserved characters", "/opt/a$b`c\"d/tolvik", R"("/opt/a\\$b\\`c\\"d/tolvik")"},
      {"backslash", R"(/opt/a\b)", R"("/opt/a\\\\b")"},
      {"field code stays literal", "/opt/100%/tolvik", R"("/opt/100%%/tolvik")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktop_exec_value(c.program), c.expected);
  }
}

TEST(XdgAutostart, StartsTheProgramFromWhereItWasStarted) {
  struct Case {
    const char* name;
    std::string started_as;  // argv[0]
    std::string running;     // what /proc/self/exe reads
    std::string expected;
  };
  // An absolute argv[0] is kept even through a link. Otherwise the running path is used with its "
  // (deleted)" suffix cut, and with both empty the bare name "tolvik" is used.
  const Case cases[] = {
      {"absolute start", "/opt/tolvik/tolvik", "/opt/tolvik/tolvik", "/opt/tolvik/tolvik"},
      {"replaced since the start", "/opt/tolvik/tolvik", "/opt/tolvik/tolvik (deleted)",
       "/opt/tolvik/tolvik"},
      {"through a link", "/usr/local/bin/tolvik", "/opt/tolvik/tolvik", "/usr/local/bin/tolvik"},
      {"found on the search path", "tolvik", "/opt/tolvik/tolvik", "/opt/tolvik/tolvik"},
      {"relative and replaced", "./tolvik", "/opt/tolvik/tolvik (deleted)", "/opt/tolvik/tolvik"},
      {"nothing known", "", "", "tolvik"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(autostart_program(c.started_as, c.running), c.expected);
  }
}

TEST(XdgAutostart, EnableWritesTheEntryAndDisableRemovesIt) {
  const auto config = std::filesystem::path(::testing::TempDir()) / "tolvik-autostart";
  std::filesystem::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  XdgAutostart autostart("app.tolvik.desktop", "Tolvik", "/opt/tolvik/tolvik");
  // The entry name is the id plus ".desktop", even when the id already ends in ".desktop".
  EXPECT_EQ(autostart.entry_path(), config / "autostart" / "app.tolvik.desktop.desktop");
  EXPECT_FALSE(autostart.is_enabled());
  // Removing an entry that is not there still returns ok.
  EXPECT_TRUE(autostart.disable().ok()) << "nothing to remove is no failure";

  ASSERT_TRUE(autostart.enable().ok());
  std::ifstream in(autostart.entry_path());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nExec=\"/opt/tolvik/tolvik\"\n"), std::string::npos) << text.str();
  EXPECT_TRUE(autostart.is_enabled());

  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(autostart.is_enabled());
  ::unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace tolvik::linux_desktop
