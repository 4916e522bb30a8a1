#include "features/shortcuts/os_preferences.hpp"

#include "features/shortcuts/accelerator.hpp"

namespace tolvik {

Status apply_os_preferences(App& app, const Preferences& old_preferences,
                            const Preferences& new_preferences) {
  const std::string& new_shortcut = new_preferences.global_shortcut;
  if (auto parsed = parse_global_shortcut(new_shortcut); !parsed) return parsed;

  GlobalShortcuts& shortcuts = app.global_shortcuts();
  const std::string& old_shortcut = old_preferences.global_shortcut;
  // A text that does not change is not asked of the desktop again: a refusal would refuse the
  // whole save, and some desktops answer every request with a dialog.
  const bool shortcut_changed = old_shortcut != new_shortcut;
  // Only what the desktop took is released, and only that is taken back after a failure.
  const bool old_registered = !old_shortcut.empty() && shortcuts.is_registered(old_shortcut);
  if (shortcut_changed) {
    // The new shortcut is registered before the old one is released.
    if (!new_shortcut.empty()) {
      if (auto registered = shortcuts.register_shortcut(new_shortcut); !registered) {
        return registered;
      }
    }
    if (old_registered) {
      if (auto released = shortcuts.unregister_shortcut(old_shortcut); !released) {
        if (!new_shortcut.empty()) (void)shortcuts.unregister_shortcut(new_shortcut);
        return released;
      }
    }
  }

  if (old_preferences.launch_at_login != new_preferences.launch_at_login) {
    Autostart& autostart = app.autostart();
    auto switched = new_preferences.launch_at_login ? autostart.enable() : autostart.disable();
    if (!switched) {
      if (shortcut_changed) {
        if (!new_shortcut.empty()) (void)shortcuts.unregister_shortcut(new_shortcut);
        if (old_registered) (void)shortcuts.register_shortcut(old_shortcut);
      }
      return switched;
    }
  }

  if (Window* main = app.window("main")) (void)main->set_skip_taskbar(new_preferences.hide_dock);
  return {};
}

}  // namespace tolvik
