// The commands of the settings page: saving this computer's preferences and testing the name of
// a focus shortcut.
#pragma once

#include "lib/bridge.hpp"
#include "runtime/app.hpp"

namespace tolvik {

void set_preferences_command(App& app, CommandCall call);
void run_focus_shortcut_command(App& app, CommandCall call);

}  // namespace tolvik
