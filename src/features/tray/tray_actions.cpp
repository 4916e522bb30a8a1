/*
 * Decodes the ids of tray menu items into actions. The fixed ids show the window, quit, or queue a
 * stop. A start id carries the timer kind and its minutes, and its start goes to the operation
 * thread. A task id carries the task name, and its toggle runs as a job of its own that reads a
 * fresh snapshot and flips the task for today's local date.
 */
#include "features/tray/tray_actions.hpp"

#include <optional>
#include <string_view>

#include "features/tray/tray_menu.hpp"
#include "runtime/backend.hpp"
#include "runtime/operation_thread.hpp"
#include "store/data_store.hpp"
#include "store/local_clock.hpp"
#include "store/mutation.hpp"
#include "store/scan.hpp"

namespace tolvik {
namespace {

// An optional "+", then decimal digits only, at most 4294967295.
std::optional<std::uint32_t> read_minutes(std::string_view text) {
  // "+25" reads 25; "4294967296" fails as soon as the running value passes the 32-bit range, long
  // before it could overflow 64 bits.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFF'FFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

void start_from_id(App& app, std::string_view rest) {
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return;
  // Only the field after the first colon is read as minutes: "focus:25:Focus:0" gives kind "focus"
  // and 25, and the label and index are ignored.
  std::string_view minutes_field = rest.substr(colon + 1);
  minutes_field = minutes_field.substr(0, minutes_field.find(':'));
  const auto minutes = read_minutes(minutes_field);
  if (!minutes) return;
  spawn_operation_thread(
      app, StartTimer{std::string(rest.substr(0, colon)), *minutes, std::nullopt, std::nullopt});
}

}  // namespace

void handle_tray_menu_item(App& app, const std::string& id) {
  // Every four-letter id is a fixed item or does nothing; none of them reaches the prefix checks.
  if (id.size() == 4) {
    if (id == "open") show_main_window(app);
    if (id == "quit") app.exit(0);
    if (id == "stop") spawn_operation_thread(app, StopTimer{});
    return;
  }
  if (id.size() >= 6 && id.starts_with("start:"))
    return start_from_id(app, std::string_view(id).substr(6));
  if (id.size() >= 5 && id.starts_with("task:")) {
    // The job captures its own copy of the name, taken from everything after "task:", so a name
    // that holds colons stays whole.
    spawn_action(app, "a task ticked in the tray",
                 [&app, name = id.substr(5)] { toggle_task_from_tray(app, name); });
  }
}

void toggle_task_from_tray(App& app, const std::string& name) {
  const auto backend = app.state().try_get<Backend>();
  if (!backend) return;
  DataStore& store = *backend->store;
  const Result<Snapshot> snapshot = load_snapshot(store);
  if (!snapshot) {
    report_runtime_error(app, store, "mutation", snapshot.error());
    return emit_changed(*backend);
  }
  if (!snapshot->preferences.features.habits) {
    record_runtime_issue(store, "mutation", Status{});
    return emit_changed(*backend);
  }
  const std::string today = format_local_date(store.env().zone, store.env().now_ms());
  // The new state is the opposite of what this snapshot's log shows for today.
  const bool done = is_task_done_today(*snapshot, today, name);
  apply_and_announce(app, *backend, SetTask{today, name, !done, std::nullopt});
}

}  // namespace tolvik
