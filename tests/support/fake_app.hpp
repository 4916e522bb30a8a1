// FakeApp: an application handle with a window, shortcut and autostart services that record
// their calls and fail on demand.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/app.hpp"

namespace tolvik::testing {

// Each call is logged under the mutex and always succeeds. show and hide also set the visibility
// that is_visible reports, which starts as visible.
class FakeWindow : public Window {
 public:
  std::string label() const override { return "main"; }
  Status show() override { return record("show", visible_ = true); }
  Status hide() override { return record("hide", visible_ = false); }
  Status set_focus() override { return record("focus", true); }
  // skip_taskbar keeps the last value asked for, and the logged name tells which way it went.
  Status set_skip_taskbar(bool skip) override {
    skip_taskbar = skip;
    return record(skip ? "skip_taskbar" : "show_taskbar", true);
  }
  bool is_visible() const override { return visible_; }

  std::vector<std::string> calls;
  bool skip_taskbar = false;

 private:
  // The bool argument is ignored, so a recorded call always returns success.
  Status record(std::string call, bool) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(call));
    return {};
  }
  std::mutex mutex_;
  bool visible_ = true;
};

class FakeShortcuts : public GlobalShortcuts {
 public:
  // before_register runs first and the call is logged next. An unoffered desktop or a refused
  // accelerator then fails before anything is added to registered, so calls holds every attempt,
  // not just the successes.
  Status register_shortcut(std::string_view accelerator) override {
    if (before_register) before_register();
    calls.push_back("register " + std::string(accelerator));
    if (!offered_here) return fail("this desktop offers no global shortcuts");
    if (refuse_register.count(std::string(accelerator)))
      return fail("cannot grab " + std::string(accelerator));
    registered.insert(std::string(accelerator));
    return {};
  }
  // A refused release is still logged and leaves the accelerator in registered.
  Status unregister_shortcut(std::string_view accelerator) override {
    calls.push_back("unregister " + std::string(accelerator));
    if (refuse_unregister.count(std::string(accelerator)))
      return fail("cannot release " + std::string(accelerator));
    registered.erase(std::string(accelerator));
    return {};
  }
  bool is_registered(std::string_view accelerator) const override {
    return registered.count(std::string(accelerator)) > 0;
  }
  bool offered() const override { return offered_here; }

  std::set<std::string> registered;
  bool offered_here = true;
  std::set<std::string> refuse_register;
  std::set<std::string> refuse_unregister;
  std::vector<std::string> calls;
  // Runs first in each registration, as a desktop that takes its time to answer.
  std::function<void()> before_register;
};

class FakeAutostart : public Autostart {
 public:
  Status enable() override { return change(true); }
  Status disable() override { return change(false); }
  bool is_enabled() const override { return enabled; }

  bool enabled = false;
  bool refuse = false;
  std::vector<std::string> calls;

 private:
  // The call is logged even when refuse is set, and a refused change leaves enabled as it was.
  Status change(bool on) {
    calls.push_back(on ? "enable" : "disable");
    if (refuse) return fail("autostart entry not writable");
    enabled = on;
    return {};
  }
};

class FakeApp : public App {
 public:
  Status emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), std::move(payload_json));
    return {};
  }
  // Only the label "main" finds a window, and only while has_window is true. Any other label, or a
  // missing window, gives null.
  Window* window(std::string_view label) override {
    return has_window && label == "main" ? &main_window : nullptr;
  }
  // Only the code is recorded. The initial -1 means exit was never called.
  void exit(int code) override { exit_code = code; }
  ManagedState& state() override { return state_; }
  JobPool& jobs() override { return jobs_; }
  GlobalShortcuts& global_shortcuts() override { return shortcuts; }
  Autostart& autostart() override { return autostart_service; }
  // Unless refuse_tray is set, the tray handed out accepts every menu, title and tooltip and
  // records none of them.
  Result<std::unique_ptr<TrayIcon>> create_tray(const std::string& id, const std::string&,
                                                const std::string&) override {
    if (refuse_tray) return fail("no tray for " + id);
    struct NoTray : TrayIcon {
      Status set_menu(const TrayMenu&) override { return {}; }
      Status set_title(const std::string&) override { return {}; }
      Status set_tooltip(const std::string&) override { return {}; }
    };
    return std::unique_ptr<TrayIcon>(std::make_unique<NoTray>());
  }

  // A copy is returned under the same lock that emit takes, so a caller can read it while events
  // keep arriving.
  std::vector<std::pair<std::string, std::string>> emitted() {
    std::lock_guard lock(mutex_);
    return events;
  }

  FakeWindow main_window;
  bool has_window = true;
  FakeShortcuts shortcuts;
  FakeAutostart autostart_service;
  int exit_code = -1;
  bool refuse_tray = false;

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events;
  ManagedState state_;
  JobPool jobs_;
};

}  // namespace tolvik::testing
