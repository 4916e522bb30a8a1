/*
 * Builds the radar's services from the platform pieces and wires them into the app. The
 * constructor creates the Google account first, then the radar, whose fetch and connected-status
 * callbacks capture that account by reference. start_radar_worker later starts the background
 * worker, with hooks that read the preferences from the back end and announce changes. The
 * destructor resets the worker first, so its thread stops before the radar and the account it uses
 * are destroyed.
 */
#include "features/radar/radar_services.hpp"

#include "runtime/backend.hpp"
#include "store/data_store.hpp"

namespace tolvik {

RadarServices::RadarServices(RadarPlatform platform)
    : platform_(std::move(platform)),
      now_ms_(platform_.now_ms ? platform_.now_ms : NowMs(system_now_ms)) {
  const LocalZone& zone = platform_.zone ? *platform_.zone : system_zone();
  // http, secrets and browser are dereferenced here, so the platform must supply all three.
  GoogleServices services{*platform_.http,
                          *platform_.secrets,
                          *platform_.browser,
                          platform_.bind_loopback,
                          now_ms_,
                          zone,
                          platform_.endpoints,
                          platform_.sign_in_timeout};
  account_ = std::make_unique<GoogleAccount>(std::move(services));
  GoogleAccount& account = *account_;
  radar_ = std::make_unique<Radar>(
      zone,
      [&account](const GoogleFetchRequest& request) {
        return fetch_google_radar(account, request);
      },
      [&account] { return account.read_google_status().connected; });
}

RadarServices::~RadarServices() {
  worker_.reset();
}

void RadarServices::start_worker(RadarWorkerHooks hooks) {
  // A second call keeps the existing worker.
  if (worker_) return;
  worker_ = std::make_unique<RadarWorker>(*radar_, std::move(hooks), platform_.worker_timing);
}

void manage_radar_services(App& app, RadarPlatform platform) {
  app.state().manage(std::make_shared<RadarServices>(std::move(platform)));
}

void start_radar_worker(App& app) {
  const auto services = app.state().try_get<RadarServices>();
  if (!services) return;
  RadarWorkerHooks hooks;
  // Returns none while the back end is not managed or the preferences cannot be read; the worker
  // then skips that round.
  hooks.read_config = [&app]() -> std::optional<RadarConfig> {
    const auto backend = app.state().try_get<Backend>();
    if (!backend) return std::nullopt;
    auto preferences = get_preferences(*backend->store);
    if (!preferences) return std::nullopt;
    return std::move(preferences->features.radar);
  };
  hooks.changed = [&app] { emit_radar_changed(app); };
  hooks.now_ms = [services = services.get()] { return services->now_ms(); };
  services->start_worker(std::move(hooks));
}

void plug_radar_into_runtime(Radar& radar, RuntimeServices& runtime) {
  runtime.radar_nudges = radar_nudge_source(radar);
  runtime.next_deadline = [&radar](const Snapshot& snapshot, std::int64_t now_ms) {
    return radar.format_next_deadline(snapshot.preferences.features.radar, now_ms);
  };
}

void emit_radar_changed(App& app) {
  (void)app.emit("tolvik://radar", "null");
  if (const auto backend = app.state().try_get<Backend>()) emit_changed(*backend);
}

}  // namespace tolvik
