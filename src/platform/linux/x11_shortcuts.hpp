// Global shortcuts as X11 key grabs on the root window (NumLock and CapsLock variants included).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/linux/desktop_shortcuts.hpp"

namespace tolvik::linux_desktop {

class X11GlobalShortcuts : public DesktopShortcuts {
 public:
  X11GlobalShortcuts();
  ~X11GlobalShortcuts() override;

  void set_handler(std::function<void()> on_press) override { on_press_ = std::move(on_press); }

  Status register_shortcut(std::string_view accelerator) override;
  Status unregister_shortcut(std::string_view accelerator) override;
  bool is_registered(std::string_view accelerator) const override;

  // The key press of a grabbed combination; true when it was one of ours.
  bool handle_key_press(unsigned keycode, unsigned state);

 private:
  struct Grab {
    unsigned keycode;
    unsigned modifiers;
    auto operator<=>(const Grab&) const = default;
  };
  Status grab(const std::string& accelerator);
  void ungrab(const Grab& grab);

  // One X grab per combination of keys, with every text registered for it: texts that name the
  // same keys ("Ctrl+Shift+F", "ctrl+shift+f") share the grab, which goes with the last of them.
  std::map<Grab, std::set<std::string>> grabs_;
  std::function<void()> on_press_;
  bool filter_installed_ = false;
};

}  // namespace tolvik::linux_desktop
