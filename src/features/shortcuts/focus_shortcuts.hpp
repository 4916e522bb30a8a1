// Focus shortcuts: the user's named shortcuts run when a focus session starts and when it ends,
// handed to the system's shortcut runner from the store's focus hook.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "records/focus_data.hpp"
#include "records/preferences.hpp"
#include "records/result.hpp"
#include "runtime/app.hpp"
#include "store/data_store.hpp"

namespace tolvik {

enum class FocusShortcutEvent { start, end };

// Runs one named shortcut for an event.
using ShortcutRunner = std::function<void(FocusShortcutEvent, const std::string& name)>;

// Works out which events the change from `before` to `after` makes (an end before a start) and
// hands each with its trimmed, non-empty shortcut name to the runner.
void run_focus_shortcuts(const Preferences& preferences, const FocusData& before,
                         const FocusData& after, const ShortcutRunner& runner);

// How a runner reports one run: success clears the "shortcuts" issue and tells the page, a
// failure is reported. Holds the store weakly, so a pending run does not keep it alive.
class FocusHookResult {
 public:
  FocusHookResult(App& app, std::weak_ptr<DataStore> store) : app_(app), store_(std::move(store)) {}
  void operator()(const Status& outcome) const;

 private:
  App& app_;
  std::weak_ptr<DataStore> store_;
};

// The shortcut runner of this system, reporting through `result`. This system has no named
// shortcuts to run: the runner does nothing and never reports.
ShortcutRunner system_shortcut_runner(std::shared_ptr<const FocusHookResult> result);

// The hook the store calls after a committed change of the focus data.
FocusHook make_focus_hook(ShortcutRunner runner);

}  // namespace tolvik
