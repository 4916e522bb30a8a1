// Carries the desktop preferences (global shortcut, launch at login, taskbar button) over to the
// system, undoing its own earlier step when a later one fails.
#pragma once

#include "records/preferences.hpp"
#include "records/result.hpp"
#include "runtime/app.hpp"

namespace tolvik {

// Called with the two records swapped it restores the earlier state.
Status apply_os_preferences(App& app, const Preferences& old_preferences,
                            const Preferences& new_preferences);

}  // namespace tolvik
