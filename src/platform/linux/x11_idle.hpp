// The desktop's idle time from the X screen-saver extension, on an X connection of its own.
#pragma once

#include <memory>

#include "features/away/away.hpp"

namespace tolvik::linux_desktop {

// Call on the GUI thread once the display is open: it names the X display the window is on.
// The connection itself is opened by the first sample, on the thread that samples; on a
// display that is not X (Wayland) or without the extension every sample fails.
std::unique_ptr<IdleSource> make_x11_idle_source();

}  // namespace tolvik::linux_desktop
