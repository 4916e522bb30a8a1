// Backend: the managed back-end state through which commands, actions and workers reach the data,
// and the messages of the runtime thread's channel.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/app.hpp"
#include "runtime/channel.hpp"

namespace tolvik {

class DataStore;

struct RuntimeMessage {
  // changed: the thread reloads and tells the page; reload: the sender tells the page itself.
  // notice_shown and notice_failed: the outcome of a notification the thread asked for.
  enum class Kind { changed, reload, watcher_error, notice_shown, notice_failed };
  Kind kind = Kind::changed;
  std::string text;  // the watcher's or the notification service's error

  static RuntimeMessage changed() { return {Kind::changed, {}}; }
  static RuntimeMessage reload() { return {Kind::reload, {}}; }
  static RuntimeMessage notice_outcome(const Status& shown) {
    return shown ? RuntimeMessage{Kind::notice_shown, {}}
                 : RuntimeMessage{Kind::notice_failed, shown.error()};
  }
};

// Built once at setup and never changed afterwards; shared read-only.
struct Backend {
  Sender<RuntimeMessage> runtime_sender;
  App* app = nullptr;  // lives as long as the process
  std::shared_ptr<DataStore> store;
};

// Shows the window labelled "main" and gives it the keyboard focus; failures are ignored.
void show_main_window(App& app);

// Tells the runtime thread and then the page that data or state changed; failures are ignored.
void emit_changed(const Backend& backend);

// Records the runtime issue of the context and tells the page ("tolvik://error", then
// "tolvik://changed"); nothing is posted to the runtime thread.
void report_runtime_error(App& app, DataStore& store, std::string_view context,
                          std::string_view message);

}  // namespace tolvik
