// RadarServices: the Google account and the radar of the running program, on the platform's
// network, secret store and browser; kept as managed state, with the radar worker's start.
#pragma once

#include <chrono>
#include <memory>

#include "features/google/google_account.hpp"
#include "features/radar/radar.hpp"
#include "features/radar/radar_worker.hpp"
#include "runtime/app.hpp"
#include "runtime/runtime_loop.hpp"

namespace tolvik {

struct RadarPlatform {
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<SecretStore> secrets;
  std::unique_ptr<BrowserOpener> browser;
  BindLoopback bind_loopback;
  GoogleEndpoints endpoints = published_google_endpoints();
  const LocalZone* zone = nullptr;  // null: the system's zone
  NowMs now_ms;                     // empty: the system clock
  std::chrono::milliseconds sign_in_timeout{300000};
  RadarWorkerTiming worker_timing;
};

class RadarServices {
 public:
  explicit RadarServices(RadarPlatform platform);
  ~RadarServices();

  GoogleAccount& account() { return *account_; }
  Radar& radar() { return *radar_; }
  int64_t now_ms() const { return now_ms_(); }
  // Starts the worker with these hooks, once.
  void start_worker(RadarWorkerHooks hooks);

 private:
  RadarPlatform platform_;
  NowMs now_ms_;
  std::unique_ptr<GoogleAccount> account_;
  std::unique_ptr<Radar> radar_;
  std::unique_ptr<RadarWorker> worker_;
};

// Builds the services and registers them with the application.
void manage_radar_services(App& app, RadarPlatform platform);

// Starts the thread "tolvik-radar" when the services are managed; later calls do nothing.
void start_radar_worker(App& app);

// The radar's due alerts and the tray's next-deadline text, read by the runtime thread; the radar
// must outlive the thread (managed services live until the process ends).
void plug_radar_into_runtime(Radar& radar, RuntimeServices& runtime);

// "tolvik://radar", then the change announcement when the back end is managed.
void emit_radar_changed(App& app);

}  // namespace tolvik
