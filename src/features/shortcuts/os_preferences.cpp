#include "features/shortcuts/os_preferences.hpp"

#include "features/shortcuts/accelerator.hpp"

namespace tolvik {

Status apply_os_preferences(App& app, const Preferences& old_preferences,
                            const Preferences& new_preferences) {
  const std::string& new_shortcut = new_preferences.global_shortcut;
  if (auto parsed = parse_global_shortcut(new_shortcut); !parsed) return parsed;

  GlobalShortcuts& shortcuts = app.global_shortcuts();
  // What is in force is what is registered: after a failed registration that is nothing, and
  // asking for the same text again tries it again.
  const std::string old_shortcut = shortcuts.is_registered(old_preferences.global_shortcut)
                                       ? old_preferences.global_shortcut
                                       : std::string();
  bool shortcut_changed = old_shortcut != new_shortcut;
  if (shortcut_changed) {
    // The new shortcut is registered before the old one is released.
    if (!new_shortcut.empty()) {
      if (auto registered = shortcuts.register_shortcut(new_shortcut); !registered) {
        // A text kept from before, on a desktop with no global shortcuts at all, is no request of
        // the user's: Settings says that the desktop has none, and the rest still applies.
        const bool kept = old_preferences.global_shortcut == new_shortcut;
        if (!kept || shortcuts.offered()) return registered;
        shortcut_changed = false;
      }
    }
    if (!old_shortcut.empty() && shortcuts.is_registered(old_shortcut)) {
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
        if (!old_shortcut.empty()) (void)shortcuts.register_shortcut(old_shortcut);
      }
      return switched;
    }
  }

  if (Window* main = app.window("main")) (void)main->set_skip_taskbar(new_preferences.hide_dock);
  return {};
}

}  // namespace tolvik
