/*
 * Tests how the program opens its data store and sets up its backend on a fake application. Each
 * test opens a store in a temporary folder, sometimes after editing the preferences JSON on disk.
 * It then builds the backend and applies the stored OS preferences. Finally it checks what the
 * FakeApp recorded (registered shortcuts, autostart calls, window state, emitted events) and which
 * issues a store snapshot holds. Other tests pin the error text when the store or the tray cannot
 * be made, and what the focus shortcut does.
 */
#include "lib/setup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "features/shortcuts/shortcut_actions.hpp"
#include "lib/preference_commands.hpp"
#include "lib/traced_file_system.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "store/data_store.hpp"
#include "store/scan.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::FakeApp;
namespace fs = std::filesystem;

class SetupTest : public ::testing::Test {
 protected:
  // Opens the store at `.dev-data` with `preferences.json` beside it, using the real file system,
  // the fixed zone and the system clock. A failed open is recorded as a non-fatal expectation and
  // returns nullptr.
  std::shared_ptr<DataStore> open() {
    auto store = open_store(folder_ / ".dev-data", folder_ / "preferences.json",
                            StoreEnv{real_file_system(), *zone_, system_now_ms});
    EXPECT_TRUE(store.ok()) << store.error();
    return store ? *store : nullptr;
  }

  // Changes the stored preferences file and opens the store on it.
  std::shared_ptr<DataStore> open_with(const std::function<void(nlohmann::json&)>& change) {
    // The first open comes before the read, so the edit starts from the file the store left in the
    // folder. The store is then reopened so that it reads the changed file.
    open();
    std::ifstream in(folder_ / "preferences.json");
    nlohmann::json preferences = nlohmann::json::parse(in);
    change(preferences);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the second open reads it.
    std::ofstream(folder_ / "preferences.json") << preferences.dump(2);
    return open();
  }

  testing::TempFolder temp_;
  // Declared after `temp_`, so the folder already exists when this member is initialised from it.
  fs::path folder_ = temp_.path();
  // A zone with zero offset, so times in the store do not depend on the machine's zone.
  std::unique_ptr<LocalZone> zone_ = fixed_zone(std::chrono::hours(0));
};

TEST_F(SetupTest, StoredDesktopPreferencesAreApplied) {
  FakeApp app;
  auto store = open_with([](nlohmann::json& p) {
    p["launchAtLogin"] = true;
    p["hideDock"] = true;
  });
  const auto backend = build_backend(app, store);
  ASSERT_TRUE(backend.ok()) << backend.error();
  // The backend holds the very store it was given, not a second one.
  EXPECT_EQ(backend->store, store);
  apply_stored_os_preferences(app, *store);
  // Applying the preferences registers exactly one shortcut, turns autostart on once and hides the
  // window from the taskbar.
  EXPECT_EQ(app.shortcuts.registered, std::set<std::string>{"CommandOrControl+Shift+F"});
  EXPECT_EQ(app.autostart_service.calls, std::vector<std::string>{"enable"});
  EXPECT_TRUE(app.main_window.skip_taskbar);
  // Settings, perhaps open while the desktop was asked, looks again.
  EXPECT_EQ(app.emitted(),
            (std::vector<std::pair<std::string, std::string>>{{"tolvik://changed", "null"}}));
}

TEST_F(SetupTest, LaunchAtLoginStoredOffLeavesTheEntryAlone) {
  FakeApp app;
  const auto store = open();
  ASSERT_TRUE(build_backend(app, store).ok());
  apply_stored_os_preferences(app, *store);
  EXPECT_TRUE(app.autostart_service.calls.empty());
}

TEST_F(SetupTest, AShortcutThatCannotBeRegisteredBecomesARuntimeIssue) {
  FakeApp app;
  app.shortcuts.refuse_register = {"CommandOrControl+Shift+F"};
  // The shortcut is refused while launch at login is on, so the test can tell whether the steps
  // after the shortcut still run.
  auto store = open_with([](nlohmann::json& p) { p["launchAtLogin"] = true; });
  ASSERT_TRUE(build_backend(app, store).ok());
  apply_stored_os_preferences(app, *store);

  const auto events = app.emitted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "tolvik://error");
  EXPECT_EQ(events[0].second,
            R"({"file":"OS preferences","message":"cannot grab CommandOrControl+Shift+F"})");
  // The error event comes first and carries the source and message as JSON, and the page is then
  // told to look again.
  EXPECT_EQ(events[1], std::make_pair(std::string("tolvik://changed"), std::string("null")));
  // The later steps did not run at this start.
  EXPECT_TRUE(app.autostart_service.calls.empty());
  EXPECT_TRUE(app.main_window.calls.empty());

  const auto snapshot = load_snapshot(*store);
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  const auto& issues = snapshot->issues;
  // The same failure is kept in the store under the source name with a `runtime:` prefix, so it
  // outlives the event.
  EXPECT_NE(std::find(issues.begin(), issues.end(),
                      DataIssue{"runtime:OS preferences", "cannot grab CommandOrControl+Shift+F"}),
            issues.end());
}

TEST_F(SetupTest, ADesktopWithoutGlobalShortcutsIsNoIssueAndTheRestApplies) {
  FakeApp app;
  // This desktop offers no global shortcuts at all, which differs from a refused registration.
  app.shortcuts.offered_here = false;
  auto store = open_with([](nlohmann::json& p) {
    p["launchAtLogin"] = true;
    p["hideDock"] = true;
  });
  ASSERT_TRUE(build_backend(app, store).ok());
  apply_stored_os_preferences(app, *store);

  // The page looks again, and Settings says that the desktop has no global shortcuts.
  EXPECT_EQ(app.emitted(),
            (std::vector<std::pair<std::string, std::string>>{{"tolvik://changed", "null"}}));
  EXPECT_TRUE(app.shortcuts.registered.empty());
  EXPECT_EQ(app.autostart_service.calls, std::vector<std::string>{"enable"});
  EXPECT_TRUE(app.main_window.skip_taskbar);
  const auto snapshot = load_snapshot(*store);
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  // A missing shortcut facility records no issue, unlike the refused registration in the previous
  // test.
  EXPECT_TRUE(snapshot->issues.empty());
}

TEST_F(SetupTest, AStoreThatCannotOpenNamesTheFileOrFolder) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::string concerns;  // below the directory
    std::string message;
  };
  const Case cases[] = {
      {"private folder taken by a file",
       [](const fs::path& d) {
         fs::create_directories(d);
         std::ofstream(d / ".dev-data") << "x";
       },
       ".dev-data", "Not a directory"},
      {"damaged preferences",
       [](const fs::path& d) {
         fs::create_directories(d);
         std::ofstream(d / "preferences.json") << "{\"realData\": tru}";
       },
       "preferences.json", "expected ident at line 1 column 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, so what one case spoiled cannot leak into the next.
    fs::remove_all(folder_);
    c.spoil(folder_);
    TracedFileSystem traced(real_file_system());
    const auto store = open_app_store(folder_, StoreEnv{traced, *zone_, system_now_ms}, traced);
    ASSERT_FALSE(store.ok());
    // The error is the full path of the entry at fault, then ": ", then the cause. For example, a
    // file at `<folder>/.dev-data` gives `<folder>/.dev-data: Not a directory`.
    EXPECT_EQ(store.error(), (folder_ / c.concerns).string() + ": " + c.message);
  }
}

TEST_F(SetupTest, ATrayThatCannotBeBuiltFailsTheSetup) {
  FakeApp app;
  // Refusing the tray makes the whole backend build fail with the tray's message.
  app.refuse_tray = true;
  const auto backend = build_backend(app, open());
  ASSERT_FALSE(backend.ok());
  EXPECT_EQ(backend.error(), "no tray for tolvik");
}

TEST_F(SetupTest, ShortcutWithTheFocusFeatureOffShowsTheWindow) {
  FakeApp app;
  auto store = open_with([](nlohmann::json& p) { p["features"]["focus"] = false; });
  // An earlier shortcut failure is stored first, so the test can see the toggle clear it.
  record_runtime_issue(*store, "shortcut", fail("earlier failure"));
  // The backend is placed in the app state directly rather than through `build_backend`, so no
  // setup steps touch the window.
  app.state().manage(
      std::make_shared<Backend>(Backend{make_channel<RuntimeMessage>().first, &app, store}));
  // Clears the window calls made so far, so only the toggle's calls are compared.
  app.main_window.calls.clear();

  toggle_focus_from_shortcut(app);
  EXPECT_EQ(app.main_window.calls, (std::vector<std::string>{"show", "focus"}));
  const auto snapshot = load_snapshot(*store);
  ASSERT_TRUE(snapshot.ok());
  // A toggle that succeeds removes the earlier `runtime:shortcut` issue from the snapshot.
  for (const auto& issue : snapshot->issues) EXPECT_NE(issue.file, "runtime:shortcut");
}

}  // namespace
}  // namespace tolvik
