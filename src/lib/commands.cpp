/*
 * Maps the name of a page call to its handler in one of two fixed tables and starts it. A name
 * that begins with "plugin:" is looked up only in the framework table, and any other name only in
 * the page table. A name that neither table lists returns false, and the call is left untouched. A
 * handler takes the call by value and checks managed state and arguments on the calling thread,
 * rejecting early. It then passes its work to run_command_job.
 */
#include "lib/commands.hpp"

#include <algorithm>

#include "features/away/away_commands.hpp"
#include "features/radar/radar_commands.hpp"
#include "lib/command_frame.hpp"
#include "lib/file_commands.hpp"
#include "lib/preference_commands.hpp"
#include "lib/update_commands.hpp"
#include "records/interface.hpp"
#include "records/json/value.hpp"
#include "records/operation.hpp"
#include "runtime/backend.hpp"
#include "store/mutation.hpp"
#include "store/scan.hpp"

namespace tolvik {
namespace {

using Handler = void (*)(App& app, CommandCall call);

// Pairs a command name with its handler; lookups compare names exactly.
struct CommandEntry {
  std::string_view name;
  Handler handler;  // null while the command's work is not built
};

// Needs the managed Backend, loads the snapshot from its store inside the job, and answers with
// the snapshot as JSON.
void get_snapshot(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  run_command_job(app, std::move(call), [store = backend->store]() -> Result<std::string> {
    auto snapshot = load_snapshot(*store);
    if (!snapshot) return snapshot.failure();
    return serialize_snapshot_json(*snapshot);
  });
}

// Parses the operation before any job starts: bad arguments are rejected at once, and nothing is
// applied or emitted.
void mutate(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  Result<json::Value> arguments = json::parse_value(call.args_json);
  // A JSON parse failure is carried into the operation's result, so one reject below covers both
  // kinds of failure.
  Result<Operation> operation = arguments ? parse_operation_arg(std::move(*arguments))
                                          : Result<Operation>(arguments.failure());
  if (!operation) return call.responder.reject(operation.error());
  run_command_job(
      app, std::move(call),
      [store = backend->store, operation = std::move(*operation)]() mutable -> Result<std::string> {
        auto result = apply_operation_now(*store, std::move(operation));
        if (!result) return result.failure();
        return serialize_mutation_result_json(*result);
      },
      [backend] { emit_changed(*backend); });
}

// Commands register here as their work lands; an unlisted name is answered as not found.
constexpr std::array<CommandEntry, 17> kHandlers{{
    {"get_snapshot", get_snapshot},
    {"mutate", mutate},
    {"set_preferences", set_preferences_command},
    {"resolve_conflict", resolve_conflict_command},
    {"export_history", export_history_command},
    {"google_drive_folder", google_drive_folder_command},
    {"run_focus_shortcut", run_focus_shortcut_command},
    {"radar_status", radar_status_command},
    {"radar_request_access", radar_request_access_command},
    {"radar_items", radar_items_command},
    {"radar_calendars", radar_calendars_command},
    {"radar_google_status", radar_google_status_command},
    {"radar_google_connect", radar_google_connect_command},
    {"radar_google_disconnect", radar_google_disconnect_command},
    {"away_status", away_status_command},
    {"away_dismiss", away_dismiss_command},
    {"shortcut_status", shortcut_status_command},
}};

// Framework commands this host provides; the bridge has checked them against the permissions.
constexpr std::array<CommandEntry, 4> kFrameworkHandlers{{
    {"plugin:updater|check", updater_check_command},
    {"plugin:updater|download_and_install", updater_download_and_install_command},
    {"plugin:resources|close", resources_close_command},
    {"plugin:process|restart", process_restart_command},
}};

}  // namespace

// Finds the handler by a linear search of the chosen table. When it returns true, the call has
// been moved into the handler and is no longer usable by the caller.
bool invoke_handler(App& app, CommandCall& call) {
  const auto find = [&](const auto& table) -> Handler {
    const auto it = std::find_if(table.begin(), table.end(), [&](const CommandEntry& entry) {
      return entry.name == call.name;
    });
    return it == table.end() ? nullptr : it->handler;
  };
  const Handler handler =
      call.name.starts_with("plugin:") ? find(kFrameworkHandlers) : find(kHandlers);
  if (!handler) return false;
  handler(app, std::move(call));
  return true;
}

}  // namespace tolvik
