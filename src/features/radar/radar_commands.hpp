// The seven calendar and Google commands of the page.
#pragma once

#include "lib/bridge.hpp"
#include "runtime/app.hpp"

namespace tolvik {

void radar_status_command(App& app, CommandCall call);
void radar_request_access_command(App& app, CommandCall call);
void radar_items_command(App& app, CommandCall call);
void radar_calendars_command(App& app, CommandCall call);
void radar_google_status_command(App& app, CommandCall call);
void radar_google_connect_command(App& app, CommandCall call);
void radar_google_disconnect_command(App& app, CommandCall call);

}  // namespace tolvik
