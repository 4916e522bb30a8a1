// The commands of the settings page: saving this computer's preferences and testing the name of
// a focus shortcut.
#pragma once

#include <memory>

#include "lib/bridge.hpp"
#include "runtime/app.hpp"
#include "store/data_store.hpp"

namespace tolvik {

void set_preferences_command(App& app, CommandCall call);

// Gives the desktop the stored preferences (shortcut, launch at login, taskbar) as a job: a
// desktop may ask the user to confirm the shortcut first, and the start does not wait for that.
void apply_os_preferences_at_start(App& app, std::shared_ptr<DataStore> store);
// The same, here and now; its failure becomes the runtime issue, and its success ends it. Saves
// made while the desktop has yet to answer for the shortcut do not wait for it.
void apply_stored_os_preferences(App& app, DataStore& store);
void run_focus_shortcut_command(App& app, CommandCall call);
// Whether the desktop offers global shortcuts at all and what became of the saved one, for the
// note beside the shortcut field.
void shortcut_status_command(App& app, CommandCall call);

}  // namespace tolvik
