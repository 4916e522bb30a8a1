/*
 * Turns a committed change of the focus data into start and end events, and hands each event's
 * configured shortcut name to a runner. run_focus_shortcuts compares the before and after records,
 * queues an end before a start, and skips names that trim to nothing. make_focus_hook wraps a
 * runner into the hook the store calls after the change. FocusHookResult reports a run's outcome
 * only while the store it holds weakly still exists; the system runner keeps such a result but
 * never calls it.
 */
#include "features/shortcuts/focus_shortcuts.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "records/features.hpp"
#include "records/validate.hpp"
#include "runtime/backend.hpp"

namespace tolvik {
namespace {

// Only a timer of type "focus" counts; a running break never produces an event.
bool running_focus(const FocusData& data) {
  return data.state && data.state->type == "focus";
}

bool has_session(const FocusData& data, const std::string& key) {
  return data.sessions && data.sessions->count(key) > 0;
}

}  // namespace

void run_focus_shortcuts(const Preferences& preferences, const FocusData& before,
                         const FocusData& after, const ShortcutRunner& runner) {
  const Features& features = preferences.features;
  if (!features.focus || !feature_enabled(features, "focusShortcuts")) return;

  std::vector<std::pair<FocusShortcutEvent, std::string_view>> events;
  // An end is the previous focus timer's session newly credited to the ledger.
  if (running_focus(before) && after.sessions) {
    // Sessions are keyed by the decimal text of the timer's start, so a timer that started at 5000
    // is looked up under "5000".
    const std::string key = std::to_string(before.state->start);
    // The key must be new in `after`: a later change to a session already credited does not
    // produce a second end.
    if (has_session(after, key) && !has_session(before, key)) {
      events.emplace_back(FocusShortcutEvent::end, features.focus_shortcuts.on_end);
    }
  }
  // A start needs a focus timer whose start differs from the previous one, so an unchanged running
  // timer does not start again. A focus that replaces a credited focus yields both events, end
  // first.
  if (running_focus(after) && (!before.state || before.state->start != after.state->start)) {
    events.emplace_back(FocusShortcutEvent::start, features.focus_shortcuts.on_start);
  }
  // Names are read from the preferences given, so the shortcuts are the ones in force at this
  // change.
  for (const auto& [event, name] : events) {
    const std::string_view trimmed = trim_unicode_whitespace(name);
    if (!trimmed.empty()) runner(event, std::string(trimmed));
  }
}

void FocusHookResult::operator()(const Status& outcome) const {
  const std::shared_ptr<DataStore> store = store_.lock();
  if (!store) return;
  if (outcome) {
    record_runtime_issue(*store, "shortcuts", outcome);
    (void)app_.emit("tolvik://changed", "null");
  } else {
    report_runtime_error(app_, *store, "shortcuts", outcome.error());
  }
}

ShortcutRunner system_shortcut_runner(std::shared_ptr<const FocusHookResult> result) {
  return [result = std::move(result)](FocusShortcutEvent, const std::string&) {};
}

FocusHook make_focus_hook(ShortcutRunner runner) {
  return [runner = std::move(runner)](const Preferences& preferences, const FocusData& before,
                                      const FocusData& after) {
    run_focus_shortcuts(preferences, before, after, runner);
  };
}

}  // namespace tolvik
