// The desktop's idle time from GNOME's idle monitor on the session bus.
#pragma once

#include <memory>

#include "features/away/away.hpp"

namespace tolvik::linux_desktop {

// Null when the session bus has no idle monitor that answers.
std::unique_ptr<IdleSource> make_mutter_idle_source();

}  // namespace tolvik::linux_desktop
