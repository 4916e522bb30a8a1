/*
 * Answers the page's away commands from the managed AwayState: status reads it, and dismiss first
 * needs a "session" argument that converts to a 64-bit integer, rejecting the call otherwise, then
 * answers the status after dismissing as JSON.
 */
#include "features/away/away_commands.hpp"

#include <cstdint>

#include "features/away/away.hpp"
#include "lib/command_args.hpp"
#include "lib/command_frame.hpp"
#include "records/json/declare.hpp"

namespace tolvik {

void away_status_command(App& app, CommandCall call) {
  const auto state = managed_for<AwayState>(app, call, "state");
  // Returns without answering here when no AwayState is found.
  if (!state) return;
  call.responder.resolve(serialize_away_status_json(read_away_status(*state)));
}

void away_dismiss_command(App& app, CommandCall call) {
  const auto state = managed_for<AwayState>(app, call, "state");
  if (!state) return;
  const Result<json::Value> argument = command_argument(call, "session");
  if (!argument) return call.responder.reject(argument.error());
  const Result<std::int64_t> session = json::from_value<std::int64_t>(*argument);
  if (!session) {
    return call.responder.reject(invalid_args_message("session", call.name, session.error()));
  }
  call.responder.resolve(serialize_away_status_json(dismiss_away(app, *state, *session)));
}

}  // namespace tolvik
