/*
 * Runs focus-timer change requests from the tray and the global shortcut as named jobs on the
 * application's job pool. Each job loads a fresh snapshot. A focus start that falls in the
 * no-phone time before bedtime is turned into a desktop notice and the main window; any other
 * request is applied, its outcome recorded under "mutation", and the change announced.
 */
#include "runtime/operation_thread.hpp"

#include <system_error>

#include "runtime/backend.hpp"
#include "sleep/sleep_times.hpp"
#include "store/mutation.hpp"

namespace tolvik {

bool is_focus_start_near_bedtime(const Snapshot& snapshot, const Operation& operation,
                                 std::int64_t now_ms, const LocalZone& zone) {
  const auto* start = std::get_if<StartTimer>(&operation);
  if (!start || start->timer_type != "focus") return false;
  if (!snapshot.preferences.features.sleep) return false;
  const SleepSettings& settings = snapshot.settings.sleep;
  const Result<SleepTimes> times = resolve_sleep_times(snapshot.sleep, settings, now_ms, zone);
  // No resolved times, or a moment before wake_at, never counts as near bedtime.
  if (!times || now_ms < times->wake_at.ms) return false;
  // Bed 1,500,000 ms away with no_phone_minutes 30 gives 1500 s, within 1800: near. A bed instant
  // already passed gives zero or less: not near.
  const std::int64_t seconds = (times->bed_at.ms - now_ms) / 1000;
  return seconds > 0 && seconds <= std::int64_t{settings.no_phone_minutes} * 60;
}

void spawn_operation_thread(App& app, Operation operation) {
  // This name is what wait_idle reports should the job still be queued or running.
  spawn_action(app, "a focus timer change from the tray or the shortcut",
               [&app, operation = std::move(operation)]() mutable {
                 apply_tray_operation(app, std::move(operation));
               });
}

void spawn_action(App& app, std::string name, std::function<void()> action) {
  try {
    // JobPool::spawn throws only when no worker thread exists at all and none could be started;
    // the job is then dropped.
    app.jobs().spawn(std::move(action), std::move(name));
  } catch (const std::system_error&) {
    // No thread, no action.
  }
}

void apply_tray_operation(App& app, Operation operation) {
  const auto backend = app.state().try_get<Backend>();
  if (!backend) return;
  DataStore& store = *backend->store;
  const Result<Snapshot> snapshot = load_snapshot(store);
  // Without a snapshot the focus and bedtime checks cannot run: nothing is applied blind.
  if (!snapshot) return report_runtime_error(app, store, "mutation", snapshot.error());
  // With the focus feature off the request is dropped and nothing is reported.
  if (!snapshot->preferences.features.focus) return;
  if (is_focus_start_near_bedtime(*snapshot, operation, store.env().now_ms(), store.env().zone)) {
    if (const auto notices = app.state().try_get<DesktopNotices>(); notices && notices->show) {
      notices->show("No phone time",
                    "Open Tolvik Focus to confirm starting a session near bedtime.");
    }
    // The request is not applied; the user is sent to the main window, with a desktop notice first
    // when a service is managed.
    show_main_window(app);
    return;
  }
  apply_and_announce(app, *backend, std::move(operation));
}

void apply_and_announce(App& app, const Backend& backend, Operation operation) {
  DataStore& store = *backend.store;
  const Result<MutationResult> applied = apply_operation_now(store, std::move(operation));
  if (applied) {
    // A success records an empty Status, clearing an earlier "mutation" failure.
    record_runtime_issue(store, "mutation", Status{});
  } else {
    report_runtime_error(app, store, "mutation", applied.error());
  }
  // Announced whether the change applied or not.
  emit_changed(backend);
}

}  // namespace tolvik
