#include "features/shortcuts/shortcut_actions.hpp"

#include <thread>

#include "runtime/backend.hpp"
#include "store/data_store.hpp"
#include "store/scan.hpp"

namespace tolvik {

void on_global_shortcut(App& app) {
  spawn_shortcut_action(app);
}

void spawn_shortcut_action(App& app) {
  try {
    std::thread([&app] { toggle_focus_from_shortcut(app); }).detach();
  } catch (const std::system_error&) {
    // No thread, no action: the press is lost.
  }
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
  record_runtime_issue(store, "shortcut", Status{});
  if (!snapshot->preferences.features.focus) show_main_window(app);
  // With the focus feature on, the press starts or stops the focus timer; that operation
  // thread comes with the tray's timer actions.
}

}  // namespace tolvik
