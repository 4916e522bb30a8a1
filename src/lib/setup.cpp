#include "lib/setup.hpp"

#include "features/away/away.hpp"
#include "features/radar/radar_services.hpp"
#include "features/shortcuts/focus_shortcuts.hpp"
#include "lib/preference_commands.hpp"
#include "platform/posix/app_dirs.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "runtime/runtime_loop.hpp"
#include "store/data_store.hpp"
#include "store/intent.hpp"
#include "store/unfinished_writes.hpp"

namespace tolvik {
namespace {

// Keeps the tray icon alive until the runtime thread takes it over.
struct TrayHolder {
  std::unique_ptr<TrayIcon> tray;
};

// Every file the program's store writes passes through it. Lives as long as the store, which is
// to the end of the process.
UnfinishedWrites& store_writes() {
  static UnfinishedWrites writes(real_file_system());
  return writes;
}

}  // namespace

Result<Backend> build_backend(App& app, std::shared_ptr<DataStore> store) {
  set_focus_hook(*store, make_focus_hook(system_shortcut_runner(
                             std::make_shared<FocusHookResult>(app, std::weak_ptr(store)))));
  app.state().manage(std::make_shared<AwayState>());
  start_radar_worker(app);
  auto [sender, receiver] = make_channel<RuntimeMessage>();
  auto tray = app.create_tray("tolvik", "Tolvik", "Tolvik");
  if (!tray) return tray.failure();

  if (const auto stored = get_preferences(*store); !stored) return stored.failure();

  if (const auto services = app.state().try_get<RuntimeServices>()) {
    RuntimeServices runtime = *services;
    if (const auto radar = app.state().try_get<RadarServices>()) {
      plug_radar_into_runtime(radar->radar(), runtime);
    }
    runtime.tick_away =
        away_tick(app, app.state().try_get<AwayState>(), runtime.idle_time, runtime.notifier);
    auto loop = std::make_unique<RuntimeLoop>(app, store, sender, std::move(receiver),
                                              std::move(*tray), std::move(runtime));
    if (const Status started = start_runtime_thread(std::move(loop)); !started) {
      return started.failure();
    }
  } else {
    // Without the desktop's services (a test of the setup) nothing follows the folder.
    app.state().manage(std::make_shared<TrayHolder>(TrayHolder{std::move(*tray)}));
  }
  return Backend{sender, &app, std::move(store)};
}

Result<std::shared_ptr<DataStore>> open_app_store(const Path& directory, StoreEnv env,
                                                  TracedFileSystem& traced) {
  auto store = open_store(directory / ".dev-data", directory / "preferences.json", env);
  traced.stop_tracing();
  // The store's texts say what went wrong; the person starting the program needs to know where.
  if (!store && !traced.last_path().empty()) {
    return fail(traced.last_path().string() + ": " + store.error());
  }
  return store;
}

Status setup_app(App& app) {
  const auto directory = app_data_directory();
  if (!directory) return directory.failure();
  StoreEnv env = system_store_env();
  // Lives as long as the store, which is to the end of the process.
  static TracedFileSystem traced(store_writes());
  auto store = open_app_store(*directory, StoreEnv{traced, env.zone, env.now_ms}, traced);
  if (!store) return store.failure();
  auto backend = build_backend(app, *store);
  if (!backend) return backend.failure();
  apply_os_preferences_at_start(app, std::move(*store));
  app.state().manage(std::make_shared<Backend>(std::move(*backend)));
  return {};
}

void remove_unfinished_writes(App& app) {
  const auto backend = app.state().try_get<Backend>();
  if (!backend) return;
  store_writes().remove_all(intents_folder_of(backend->store->private_folder()));
}

}  // namespace tolvik
