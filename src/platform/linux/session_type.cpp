/*
 * Reads the two environment variables afresh on each call. An empty WAYLAND_DISPLAY counts as
 * unset, and the session type must equal "wayland" exactly.
 */
#include "platform/linux/session_type.hpp"

#include <cstdlib>
#include <string_view>

namespace tolvik::linux_desktop {

bool session_is_wayland() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (type && std::string_view(type) == "wayland");
}

}  // namespace tolvik::linux_desktop
