/*
 * Picks the global-shortcut backend by session type: the desktop portal's on Wayland, X11 key
 * grabs otherwise, each behind DesktopShortcuts.
 */
#include "platform/linux/desktop_shortcuts.hpp"

#include "platform/linux/portal_shortcuts.hpp"
#include "platform/linux/session_type.hpp"
#include "platform/linux/x11_shortcuts.hpp"

namespace tolvik::linux_desktop {

std::unique_ptr<DesktopShortcuts> make_desktop_shortcuts() {
  if (session_is_wayland()) return std::make_unique<PortalGlobalShortcuts>();
  return std::make_unique<X11GlobalShortcuts>();
}

}  // namespace tolvik::linux_desktop
