/*
 * Tracks, under one mutex, the shortcut text last sent to the desktop, whether its answer is
 * pending, and the last failure text. asked and answered update this state, and status_json reads
 * a copy of it. In status_json the desktop's current registration outranks the stored state, so a
 * registered shortcut reads "bound" even while an answer is pending.
 */
#include "features/shortcuts/shortcut_binding.hpp"

#include "records/json/value.hpp"

namespace tolvik {

void ShortcutBinding::asked(std::string text) {
  std::lock_guard lock(lock_);
  text_ = std::move(text);
  waiting_ = true;
  // A new request drops the old problem, so a failure of an earlier text is not shown for this
  // one.
  problem_.clear();
}

bool ShortcutBinding::answered(std::string text, const Status& outcome) {
  std::lock_guard lock(lock_);
  const bool had_problem = !problem_.empty();
  text_ = std::move(text);
  waiting_ = false;
  // A success leaves problem_ empty, which status_json reads as no known cause.
  problem_ = outcome ? std::string() : outcome.error();
  return had_problem;
}

std::string ShortcutBinding::status_json(GlobalShortcuts& shortcuts) const {
  std::string text;
  bool waiting = false;
  std::string problem;
  {
    std::lock_guard lock(lock_);
    text = text_;
    waiting = waiting_;
    problem = problem_;
  }
  json::Value::Object status{{"globalShortcuts", shortcuts.offered()}};
  // Bound is what the desktop holds now: a portal that went away took its bindings with it.
  if (text.empty()) {
    status.emplace_back("shortcut", "none");
  } else if (shortcuts.is_registered(text)) {
    status.emplace_back("shortcut", "bound");
  } else if (waiting) {
    status.emplace_back("shortcut", "waiting");
  } else {
    status.emplace_back("shortcut", "unbound");
    if (!problem.empty()) status.emplace_back("problem", problem);
  }
  return json::to_compact_text(json::Value(std::move(status)));
}

ShortcutBinding& shortcut_binding(App& app) {
  if (auto binding = app.state().try_get<ShortcutBinding>()) return *binding;
  app.state().manage(std::make_shared<ShortcutBinding>());  // the first one made stays
  return *app.state().try_get<ShortcutBinding>();
}

}  // namespace tolvik
