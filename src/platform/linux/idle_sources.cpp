/*
 * Chooses the idle clock that away detection reads, trying the Wayland options in order and
 * keeping the first one the desktop answers.
 */
#include "platform/linux/idle_sources.hpp"

#include "platform/linux/mutter_idle.hpp"
#include "platform/linux/session_type.hpp"
#include "platform/linux/wayland_idle.hpp"
#include "platform/linux/x11_idle.hpp"

namespace tolvik::linux_desktop {

DesktopIdleSource make_desktop_idle_source() {
  if (!session_is_wayland()) return {IdleSourceKind::x11_screen_saver, make_x11_idle_source()};
  if (auto notifier = make_wayland_idle_source()) {
    return {IdleSourceKind::idle_notifier, std::move(notifier)};
  }
  if (auto monitor = make_mutter_idle_source()) {
    return {IdleSourceKind::gnome_idle_monitor, std::move(monitor)};
  }
  // Neither Wayland clock answered: kind none with a null source.
  return {};
}

}  // namespace tolvik::linux_desktop
