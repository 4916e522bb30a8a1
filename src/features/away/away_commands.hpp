// The two away commands of the page; both answer at once on the thread that receives the call.
#pragma once

#include "lib/bridge.hpp"
#include "runtime/app.hpp"

namespace tolvik {

void away_status_command(App& app, CommandCall call);
void away_dismiss_command(App& app, CommandCall call);

}  // namespace tolvik
