// The application handle: what the back end reaches of the running desktop application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/result.hpp"
#include "runtime/job_pool.hpp"
#include "runtime/managed_state.hpp"

namespace tolvik {

// A window of the application. Methods may be called from any thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  // True hides the window's taskbar button.
  virtual Status set_skip_taskbar(bool skip) = 0;
  virtual bool is_visible() const = 0;
};

// System-wide key combinations, written in the accelerator syntax.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  virtual Status register_shortcut(std::string_view accelerator) = 0;
  virtual Status unregister_shortcut(std::string_view accelerator) = 0;
  virtual bool is_registered(std::string_view accelerator) const = 0;
  // False once the desktop was found to offer no global shortcuts at all; a desktop that refuses
  // one shortcut still offers them.
  virtual bool offered() const { return true; }
};

// Starting the program when the user logs in.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
  virtual bool is_enabled() const = 0;
};

// One entry of the tray's menu; a chosen item reports its id.
struct TrayMenuItem {
  enum class Kind { item, check, separator };
  Kind kind = Kind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;

  bool operator==(const TrayMenuItem&) const = default;
};

using TrayMenu = std::vector<TrayMenuItem>;

// The tray icon; the runtime sets its menu and texts.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Replaces the menu; choices reach the menu handler given when the tray was created.
  virtual Status set_menu(const TrayMenu& menu) = 0;
  virtual Status set_title(const std::string& title) = 0;
  virtual Status set_tooltip(const std::string& tooltip) = 0;
};

class App {
 public:
  virtual ~App() = default;
  // Sends an event to every listener of the page; the payload is JSON text ("null" for none).
  virtual Status emit(std::string_view event, std::string payload_json) = 0;
  // The window with this label, or null.
  virtual Window* window(std::string_view label) = 0;
  // Ends the event loop; the process exits with the code.
  virtual void exit(int code) = 0;
  virtual ManagedState& state() = 0;
  virtual JobPool& jobs() = 0;
  virtual GlobalShortcuts& global_shortcuts() = 0;
  virtual Autostart& autostart() = 0;
  // A tray icon showing the application's default icon when there is one.
  virtual Result<std::unique_ptr<TrayIcon>> create_tray(const std::string& id,
                                                        const std::string& title,
                                                        const std::string& tooltip) = 0;
};

}  // namespace tolvik
