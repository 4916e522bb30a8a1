// The one of the desktop's idle clocks that away detection reads.
#pragma once

#include <memory>

#include "features/away/away.hpp"

namespace tolvik::linux_desktop {

enum class IdleSourceKind { x11_screen_saver, idle_notifier, gnome_idle_monitor, none };

struct DesktopIdleSource {
  IdleSourceKind kind = IdleSourceKind::none;
  std::unique_ptr<IdleSource> source;  // null for none: nobody is ever found away
};

// Call on the GUI thread once the display is open. An X session keeps the X screen-saver
// extension; a Wayland session takes the compositor's idle notifier, else GNOME's idle monitor.
DesktopIdleSource make_desktop_idle_source();

}  // namespace tolvik::linux_desktop
