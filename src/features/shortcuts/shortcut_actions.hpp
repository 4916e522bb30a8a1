// What a press of the global shortcut does: a short-lived thread that reads the snapshot and
// shows the window (focus feature off) or starts or stops the focus timer through the operation
// thread.
#pragma once

#include "runtime/app.hpp"

namespace tolvik {

// The key handler of the registered shortcut: each press starts the shortcut thread.
void on_global_shortcut(App& app);

// Starts an unnamed, detached thread running toggle_focus_from_shortcut.
void spawn_shortcut_action(App& app);

void toggle_focus_from_shortcut(App& app);

}  // namespace tolvik
