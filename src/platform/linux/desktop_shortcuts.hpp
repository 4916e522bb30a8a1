// The global shortcuts of this session: X11 key grabs on X, the desktop portal on Wayland.
#pragma once

#include <functional>
#include <memory>

#include "runtime/app.hpp"

namespace tolvik::linux_desktop {

class DesktopShortcuts : public GlobalShortcuts {
 public:
  // Called on the GUI thread for each press of a registered shortcut.
  virtual void set_handler(std::function<void()> on_press) = 0;
  // Called when the desktop's shortcut service comes after a registration found it missing or
  // silent, or comes back after it went: registering again may now succeed.
  virtual void set_appeared_handler(std::function<void()>) {}
};

// Call on the GUI thread.
std::unique_ptr<DesktopShortcuts> make_desktop_shortcuts();

}  // namespace tolvik::linux_desktop
