#include "features/shortcuts/shortcut_actions.hpp"

#include "runtime/backend.hpp"
#include "runtime/operation_thread.hpp"
#include "store/data_store.hpp"
#include "store/scan.hpp"

namespace tolvik {

void on_global_shortcut(App& app) {
  spawn_shortcut_action(app);
}

void spawn_shortcut_action(App& app) {
  spawn_action(app, "a press of the global shortcut", [&app] { toggle_focus_from_shortcut(app); });
}

void toggle_focus_from_shortcut(App& app) {
  const auto backend = app.state().try_get<Backend>();
  if (!backend) return;
  DataStore& store = *backend->store;
  const auto snapshot = load_snapshot(store);
  if (!snapshot) {
    report_runtime_error(app, store, "shortcut", snapshot.error());
    return;
  }
  if (!snapshot->preferences.features.focus) {
    record_runtime_issue(store, "shortcut", Status{});
    show_main_window(app);
    return;
  }
  // A timer whose end passed but that is not settled yet is stopped, so its credit is answered.
  Operation operation = StopTimer{};
  if (!snapshot->focus.state) {
    const auto& options = snapshot->settings.focus.focus_options;
    // The settings rules keep the list from being empty; the store refuses 0 minutes anyway.
    operation =
        StartTimer{"focus", options.empty() ? 0 : options.front(), std::nullopt, std::nullopt};
  }
  record_runtime_issue(store, "shortcut", Status{});
  spawn_operation_thread(app, std::move(operation));
}

}  // namespace tolvik
