// What became of the stored global shortcut at the desktop: bound, not bound and why, or still
// waiting for the desktop's answer. Settings shows it beside the shortcut field.
#pragma once

#include <mutex>
#include <string>

#include "records/result.hpp"
#include "runtime/app.hpp"

namespace tolvik {

class ShortcutBinding {
 public:
  // The desktop was asked for the text and has not answered yet.
  void asked(std::string text);
  // What it answered for the text now stored; answers whether a problem was known before, for
  // the start-up issue that told of it.
  bool answered(std::string text, const Status& outcome);
  // The shortcut_status answer: whether the desktop offers global shortcuts, and "shortcut":
  // "none", "bound", "waiting" or "unbound" (with the "problem" when it is known).
  std::string status_json(GlobalShortcuts& shortcuts) const;

 private:
  mutable std::mutex lock_;
  std::string text_;
  bool waiting_ = false;
  std::string problem_;
};

// The application's one, made on first use.
ShortcutBinding& shortcut_binding(App& app);

}  // namespace tolvik
