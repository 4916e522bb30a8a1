// Keys of the accelerator syntax by their keysym names ("f", "Return", "KP_Add"), which both X
// and the desktop portal's shortcut triggers use.
#pragma once

#include <optional>
#include <string>

#include "features/shortcuts/accelerator.hpp"

namespace tolvik::linux_desktop {

// The keysym name of a W3C key code name ("KeyF" → "f"); none for a key we cannot name.
std::optional<std::string> keysym_name(const std::string& code);

// The trigger text of the desktop portal's global shortcuts: "CTRL+SHIFT+f".
std::optional<std::string> portal_trigger(const Accelerator& accelerator);

}  // namespace tolvik::linux_desktop
