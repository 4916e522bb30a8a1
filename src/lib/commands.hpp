// The command dispatcher of the page: the sixteen command names and the frame they run in.
#pragma once

#include <array>
#include <string_view>

#include "lib/bridge.hpp"
#include "runtime/app.hpp"

namespace tolvik {

// Every command name of the page, built or not.
inline constexpr std::array<std::string_view, 16> kCommandNames{
    "get_snapshot",         "mutate",
    "set_preferences",      "resolve_conflict",
    "export_history",       "google_drive_folder",
    "run_focus_shortcut",   "radar_status",
    "radar_request_access", "radar_items",
    "radar_calendars",      "radar_google_status",
    "radar_google_connect", "radar_google_disconnect",
    "away_status",          "away_dismiss",
};

// Takes a page call of one of the built commands and starts it (the call is moved out);
// false for any other name, the call left as it was.
bool invoke_handler(App& app, CommandCall& call);

}  // namespace tolvik
