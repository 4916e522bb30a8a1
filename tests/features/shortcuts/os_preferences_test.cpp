/*
 * Tests apply_os_preferences, which carries a saved change to the global shortcut, launch at login
 * and taskbar hiding over to the desktop through FakeApp's shortcut, autostart and window fakes.
 * Each case gives the old and new preferences and the desktop's starting state. It then checks the
 * status, the exact order of register and unregister calls, the autostart calls, the shortcuts
 * left registered, and whether the window step ran. A failure after the shortcut changed is
 * expected to undo that change, and no failing case touches the window.
 */
#include "features/shortcuts/os_preferences.hpp"

#include <gtest/gtest.h>

#include "support/fake_app.hpp"

namespace tolvik {
namespace {

using testing::FakeApp;
using Calls = std::vector<std::string>;

// These preferences differ only in the three fields under test; everything else keeps its default.
Preferences prefs(std::string shortcut, bool launch, bool hide_dock = false) {
  Preferences p;
  p.global_shortcut = std::move(shortcut);
  p.launch_at_login = launch;
  p.hide_dock = hide_dock;
  return p;
}

TEST(ApplyOsPreferences, ChangesAndRollsBack) {
  struct Case {
    const char* name;
    Preferences old_prefs, new_prefs;
    // registered_before seeds the fake's bound shortcuts; texts listed in refuse_register or
    // refuse_unregister make that fake call fail.
    std::set<std::string> registered_before;
    std::set<std::string> refuse_register, refuse_unregister;
    // When true, the autostart fake fails whichever way it is asked.
    bool refuse_autostart;
    std::string error;  // empty: success
    Calls shortcut_calls;
    Calls autostart_calls;
    std::set<std::string> registered_after;
    bool taskbar_step;
    bool offered = true;  // the desktop has global shortcuts at all
  };
  // Texts are compared exactly, so a change of letter case re-registers. On a change, the new text
  // is registered before the old is released, and the old is released only if it was registered. A
  // clear only releases. Unparsable text fails before any call, even when launch at login also
  // changed. Autostart is asked only when launch_at_login differs, and only after the shortcut
  // step has succeeded.
  const Case cases[] = {
      {"same text: no shortcut call",
       prefs("Ctrl+F", false),
       prefs("Ctrl+F", false, true),
       {"Ctrl+F"},
       {},
       {},
       false,
       "",
       {},
       {},
       {"Ctrl+F"},
       true},
      {"letter case counts as a change",
       prefs("ctrl+f", false),
       prefs("Ctrl+F", false),
       {"ctrl+f"},
       {},
       {},
       false,
       "",
       {"register Ctrl+F", "unregister ctrl+f"},
       {},
       {"Ctrl+F"},
       true},
      {"cleared shortcut is released",
       prefs("Ctrl+F", false),
       prefs("", false),
       {"Ctrl+F"},
       {},
       {},
       false,
       "",
       {"unregister Ctrl+F"},
       {},
       {},
       true},
      {"old shortcut not registered is left alone",
       prefs("Ctrl+F", false),
       prefs("Alt+G", false),
       {},
       {},
       {},
       false,
       "",
       {"register Alt+G"},
       {},
       {"Alt+G"},
       true},
      {"bad text changes nothing",
       prefs("Ctrl+F", false),
       prefs("Ctrl++", true),
       {"Ctrl+F"},
       {},
       {},
       false,
       "Found empty token while parsing hotkey: ",
       {},
       {},
       {"Ctrl+F"},
       false},
      {"register fails",
       prefs("Ctrl+F", true),
       prefs("Alt+G", false),
       {"Ctrl+F"},
       {"Alt+G"},
       {},
       false,
       "cannot grab Alt+G",
       {"register Alt+G"},
       {},
       {"Ctrl+F"},
       false},
      {"unregister fails: new one released again",
       prefs("Ctrl+F", false),
       prefs("Alt+G", false),
       {"Ctrl+F"},
       {},
       {"Ctrl+F"},
       false,
       "cannot release Ctrl+F",
       {"register Alt+G", "unregister Ctrl+F", "unregister Alt+G"},
       {},
       {"Ctrl+F"},
       false},
      {"autostart fails: shortcut change undone",
       prefs("Ctrl+F", false),
       prefs("Alt+G", true),
       {"Ctrl+F"},
       {},
       {},
       true,
       "autostart entry not writable",
       {"register Alt+G", "unregister Ctrl+F", "unregister Alt+G", "register Ctrl+F"},
       {"enable"},
       {"Ctrl+F"},
       false},
      {"autostart fails alone",
       prefs("Ctrl+F", true),
       prefs("Ctrl+F", false),
       {"Ctrl+F"},
       {},
       {},
       true,
       "autostart entry not writable",
       {},
       {"disable"},
       {"Ctrl+F"},
       false},
      // Setup: old has no shortcut and launch at login off.
      {"setup with launch stored off touches nothing",
       prefs("", false),
       prefs("Ctrl+F", false),
       {},
       {},
       {},
       false,
       "",
       {"register Ctrl+F"},
       {},
       {"Ctrl+F"},
       true},
      // A text the save does not change is not asked of the desktop again, bound or not.
      {"same text the desktop refused: the rest applies",
       prefs("Ctrl+F", false),
       prefs("Ctrl+F", true, true),
       {},
       {"Ctrl+F"},
       {},
       false,
       "",
       {},
       {"enable"},
       {},
       true},
      {"same text on a desktop without global shortcuts: the rest applies",
       prefs("Ctrl+F", false),
       prefs("Ctrl+F", true, true),
       {},
       {},
       {},
       false,
       "",
       {},
       {"enable"},
       {},
       true,
       false},
      {"autostart fails after a change from a refused text: that text is not asked for again",
       prefs("Ctrl+F", false),
       prefs("Alt+G", true),
       {},
       {"Ctrl+F"},
       {},
       true,
       "autostart entry not writable",
       {"register Alt+G", "unregister Alt+G"},
       {"enable"},
       {},
       false},
      {"another text on a desktop without global shortcuts is refused",
       prefs("Ctrl+F", false),
       prefs("Alt+G", true),
       {},
       {},
       {},
       false,
       "this desktop offers no global shortcuts",
       {"register Alt+G"},
       {},
       {},
       false,
       false},
      {"same text without global shortcuts, launch at login fails: no shortcut to undo",
       prefs("Ctrl+F", true),
       prefs("Ctrl+F", false),
       {},
       {},
       {},
       true,
       "autostart entry not writable",
       {},
       {"disable"},
       {},
       false,
       false},
      {"setup with launch stored on enables it",
       prefs("", false),
       prefs("", true),
       {},
       {},
       {},
       false,
       "",
       {},
       {"enable"},
       {},
       true},
  };
  // Rollback runs in reverse order: the new shortcut is released, then the old one is
  // re-registered, but only if it had been bound. An unchanged text is never asked of the desktop,
  // even if it is unbound or the desktop has no global shortcuts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.shortcuts.registered = c.registered_before;
    app.shortcuts.refuse_register = c.refuse_register;
    app.shortcuts.refuse_unregister = c.refuse_unregister;
    app.shortcuts.offered_here = c.offered;
    app.autostart_service.refuse = c.refuse_autostart;
    // The fake keeps its calls in order, so the lists below pin down the sequence as well as the
    // set.
    const Status status = apply_os_preferences(app, c.old_prefs, c.new_prefs);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), c.error);
    }
    EXPECT_EQ(app.shortcuts.calls, c.shortcut_calls);
    EXPECT_EQ(app.autostart_service.calls, c.autostart_calls);
    EXPECT_EQ(app.shortcuts.registered, c.registered_after);
    // The window step runs on every success, even when hide_dock is unchanged, and it sets
    // skip_taskbar to the new hide_dock.
    EXPECT_EQ(!app.main_window.calls.empty(), c.taskbar_step);
    if (c.taskbar_step) {
      EXPECT_EQ(app.main_window.skip_taskbar, c.new_prefs.hide_dock);
    }
  }
}

// With no main window the call still succeeds, so the window step is skipped rather than failing.
TEST(ApplyOsPreferences, MissingWindowIsSkipped) {
  FakeApp app;
  app.has_window = false;
  EXPECT_TRUE(apply_os_preferences(app, prefs("", false), prefs("", false, true)).ok());
}

}  // namespace
}  // namespace tolvik
