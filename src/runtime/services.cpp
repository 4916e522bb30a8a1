/*
 * Shows and focuses the main window when there is one, and announces a change by a reload message
 * and an app event.
 */
#include "runtime/backend.hpp"

namespace tolvik {

void show_main_window(App& app) {
  Window* main = app.window("main");
  if (!main) return;
  (void)main->show();
  (void)main->set_focus();
}

void emit_changed(const Backend& backend) {
  (void)backend.runtime_sender.send(RuntimeMessage::reload());
  if (backend.app) (void)backend.app->emit("tolvik://changed", "null");
}

}  // namespace tolvik
