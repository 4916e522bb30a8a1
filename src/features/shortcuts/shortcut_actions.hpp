// What a press of the global shortcut does: a short-lived job that reads the snapshot and
// shows the window (focus feature off) or starts or stops the focus timer through the operation
// thread.
#pragma once

#include "runtime/app.hpp"

namespace tolvik {

// The key handler of the registered shortcut: each press starts the shortcut job.
void on_global_shortcut(App& app);

// Runs toggle_focus_from_shortcut on the application's jobs, which the exit waits for.
void spawn_shortcut_action(App& app);

void toggle_focus_from_shortcut(App& app);

}  // namespace tolvik
