// The desktop's idle time from a Wayland compositor's idle notifier (ext-idle-notify-v1).
#pragma once

#include <memory>

#include "features/away/away.hpp"

namespace tolvik::linux_desktop {

// Connects to the compositor that WAYLAND_DISPLAY names; null when there is none or it offers
// no idle notifier or no seat.
std::unique_ptr<IdleSource> make_wayland_idle_source();

}  // namespace tolvik::linux_desktop
