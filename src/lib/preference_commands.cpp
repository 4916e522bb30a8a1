#include "lib/preference_commands.hpp"

#include <atomic>
#include <mutex>

#include "features/shortcuts/accelerator.hpp"
#include "features/shortcuts/os_preferences.hpp"
#include "features/shortcuts/shortcut_binding.hpp"
#include "lib/command_args.hpp"
#include "lib/command_frame.hpp"
#include "records/preferences_json.hpp"
#include "records/validate.hpp"
#include "runtime/backend.hpp"
#include "store/save_preferences.hpp"

namespace tolvik {
namespace {

constexpr std::size_t kMaxShortcutNameBytes = 120;

// One save at a time, from reading the preferences in force to the save or its rollback:
// otherwise two saves could each register their shortcut and release the same old one, leaving
// registered a shortcut that neither saved.
std::mutex& preferences_save_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void set_preferences_command(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  Result<json::Value> argument = command_argument(call, "preferences");
  if (!argument) return call.responder.reject(argument.error());
  Result<Preferences> wanted = read_preferences_from_value(*argument);
  if (!wanted) {
    return call.responder.reject(invalid_args_message("preferences", call.name, wanted.error()));
  }
  if (Status parsed = parse_global_shortcut(wanted->global_shortcut); !parsed) {
    return call.responder.reject(parsed.error());
  }
  // Set once the system follows the new preferences: from then on the page hears of the save,
  // whether it succeeds or not.
  auto applied = std::make_shared<std::atomic<bool>>(false);
  run_command_job(
      app, std::move(call),
      [app = &app, store = backend->store, wanted = std::move(*wanted),
       applied]() mutable -> Result<std::string> {
        // Here, not on the window's thread: the folder may be on a network that is slow to answer.
        if (const Result<Path> checked = check_data_folder(*store, wanted); !checked) {
          return checked.failure();
        }
        std::lock_guard serial(preferences_save_lock());
        Result<Preferences> in_force = get_preferences(*store);
        if (!in_force) return in_force.failure();
        // A failed save puts back only what the desktop held: a shortcut it refused is not
        // asked for again.
        Preferences restored = *in_force;
        if (!app->global_shortcuts().is_registered(restored.global_shortcut)) {
          restored.global_shortcut.clear();
        }
        if (Status os = apply_os_preferences(*app, *in_force, wanted); !os) return os.failure();
        *applied = true;
        Result<Snapshot> saved = save_preferences(*store, wanted);
        if (!saved) {
          (void)apply_os_preferences(*app, wanted, restored);
          return saved.failure();
        }
        if (wanted.global_shortcut != in_force->global_shortcut &&
            shortcut_binding(*app).answered(wanted.global_shortcut, {})) {
          // The start-up issue told of the shortcut now replaced.
          record_runtime_issue(*store, "OS preferences", Status{});
        }
        return serialize_snapshot_json(*saved);
      },
      [backend, applied] {
        if (*applied) emit_changed(*backend);
      });
}

void apply_stored_os_preferences(App& app, DataStore& store) {
  // One at a time: the start's, and a late portal's.
  static std::mutex one_at_a_time;
  std::lock_guard attempt(one_at_a_time);
  GlobalShortcuts& shortcuts = app.global_shortcuts();
  ShortcutBinding& binding = shortcut_binding(app);
  std::string shortcut;
  {
    std::lock_guard serial(preferences_save_lock());
    const Result<Preferences> stored = get_preferences(store);
    if (!stored) return report_runtime_error(app, store, "OS preferences", stored.error());
    shortcut = stored->global_shortcut;
    if (!shortcut.empty()) binding.asked(shortcut);
  }
  // The desktop may take minutes to answer (a portal still starting, a dialog for the user):
  // saves go on meanwhile, outside the save's lock.
  const Status bound = shortcut.empty() ? Status{} : shortcuts.register_shortcut(shortcut);

  std::lock_guard serial(preferences_save_lock());
  const Result<Preferences> stored = get_preferences(store);
  if (!stored) return report_runtime_error(app, store, "OS preferences", stored.error());
  if (stored->global_shortcut != shortcut) {
    // A save changed the shortcut meanwhile and asked for its own; this one is not wanted.
    if (bound && !shortcut.empty()) (void)shortcuts.unregister_shortcut(shortcut);
    return;
  }
  if (!shortcut.empty()) binding.answered(shortcut, bound);
  // Where the desktop has no global shortcuts at all, Settings says so and the rest applies.
  if (!bound && shortcuts.offered()) {
    return report_runtime_error(app, store, "OS preferences", bound.error());
  }
  // Launch at login is only ever switched on here.
  Preferences before = *stored;
  before.launch_at_login = false;
  const Status applied = apply_os_preferences(app, before, *stored);
  if (!applied) return report_runtime_error(app, store, "OS preferences", applied.error());
  // A later try that succeeds ends the issue of an earlier one.
  record_runtime_issue(store, "OS preferences", applied);
  // Settings, perhaps open already, shows what became of the shortcut.
  if (!shortcut.empty()) (void)app.emit("tolvik://changed", "null");
}

void apply_os_preferences_at_start(App& app, std::shared_ptr<DataStore> store) {
  app.jobs().spawn([&app, store = std::move(store)] { apply_stored_os_preferences(app, *store); },
                   "the stored shortcut, launch at login and taskbar setting given to the desktop");
}

void shortcut_status_command(App& app, CommandCall call) {
  call.responder.resolve(shortcut_binding(app).status_json(app.global_shortcuts()));
}

void run_focus_shortcut_command(App& app, CommandCall call) {
  std::optional<std::string> name = text_argument(call, "name");
  if (!name) return;
  const std::string_view trimmed = trim_unicode_whitespace(*name);
  if (trimmed.empty() || trimmed.size() > kMaxShortcutNameBytes ||
      trimmed.find('\0') != std::string_view::npos) {
    return call.responder.reject("Type the exact name of a Shortcut first.");
  }
  run_command_job(app, std::move(call), []() -> Result<std::string> {
    return fail("Shortcuts are only available on macOS.");
  });
}

}  // namespace tolvik
