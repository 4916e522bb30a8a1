// What a choice in the tray menu does: show the window, quit, start or stop the focus timer, or
// tick a task of today, each change as a short-lived job of its own that the exit waits for.
#pragma once

#include <string>

#include "runtime/app.hpp"

namespace tolvik {

void handle_tray_menu_item(App& app, const std::string& id);

// Ticks or unticks today's task of this name.
void toggle_task_from_tray(App& app, const std::string& name);

}  // namespace tolvik
