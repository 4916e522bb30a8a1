// Whether the desktop session is a Wayland one, whatever display the window itself is on.
#pragma once

namespace tolvik::linux_desktop {

// True when a Wayland compositor runs the session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// "wayland"). A window drawn through XWayland then sees neither the other programs' input nor
// their key presses, so idle time and the global shortcut come from the compositor's side.
bool session_is_wayland();

}  // namespace tolvik::linux_desktop
