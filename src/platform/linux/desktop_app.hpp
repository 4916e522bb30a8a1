// The Linux desktop application: a GTK window with the web view on the page scheme, the bridge,
// a tray icon, global shortcuts and launch at login, behind the App interface.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/app_context.hpp"
#include "lib/bridge.hpp"
#include "records/result.hpp"
#include "runtime/app.hpp"

namespace tolvik::linux_desktop {

struct DesktopOptions {
  bool automation = false;        // WebDriver may control the window
  std::string site_data_dir;      // local storage and the like; empty: not kept
  std::string autostart_command;  // what launch at login starts
};

class DesktopApp : public App {
 public:
  // Needs an initialised GTK (see open_display).
  DesktopApp(const AppContext& context, DesktopOptions options);
  ~DesktopApp() override;

  // Calls of the program's own commands go here.
  void set_command_handler(CommandHandler handler);
  // Called on the GUI thread with the id of each tray menu item chosen.
  void set_tray_menu_handler(std::function<void(const std::string&)> on_item);
  // Called on the GUI thread for every press of a registered global shortcut.
  void set_shortcut_handler(std::function<void()> on_press);
  // Called when the desktop's global-shortcut service comes after it was missing or silent (see
  // DesktopShortcuts), on the GUI thread or a worker.
  void set_shortcut_appeared_handler(std::function<void()> on_appeared);

  // Creates the main window of the configuration and loads its start page.
  Status create_main_window();

  // Shows, restores and raises the main window, for a later start with this startup id.
  void present_main_window(const std::string& startup_id);

  // Runs the event loop until exit(); answers the exit code.
  int run();

  // After run(): waits up to the limit for the jobs still running (serving the GUI thread for
  // them meanwhile); answers the names of those that have not ended.
  std::vector<std::string> finish_jobs(std::chrono::milliseconds limit);

  // For tests: runs the loop until the predicate holds or the time is up.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // For tests: evaluates a script in the main window's page and answers its value as text.
  Result<std::string> evaluate(const std::string& script, std::chrono::milliseconds timeout);
  // For tests: the main window's web view and window (GtkWidget*), as opaque pointers.
  void* web_view_widget();
  std::string current_uri();

  Status emit(std::string_view event, std::string payload_json) override;
  Window* window(std::string_view label) override;
  void exit(int code) override;
  ManagedState& state() override;
  JobPool& jobs() override;
  GlobalShortcuts& global_shortcuts() override;
  Autostart& autostart() override;
  Result<std::unique_ptr<TrayIcon>> create_tray(const std::string& id, const std::string& title,
                                                const std::string& tooltip) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Initialises GTK; false when no display can be opened.
bool open_display(int* argc, char*** argv);

// Tells the user why the program cannot start: standard error, and a dialog when a display is open.
void show_startup_failure(const std::string& message, bool display_open);

}  // namespace tolvik::linux_desktop
