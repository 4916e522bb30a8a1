/*
 * Desktop command handlers for the radar. Each one looks up the managed services and its arguments
 * before the job, stopping once a failed lookup has answered the call. It then hands the work to
 * run_command_job. The refreshing commands read the settings inside the job, refresh, and let a
 * follow-up callback emit a change event only when a flag the job set says so. The reading
 * commands only serialize what the services report.
 */
#include "features/radar/radar_commands.hpp"

#include <optional>

#include "features/radar/radar_services.hpp"
#include "lib/command_args.hpp"
#include "lib/command_frame.hpp"
#include "records/json/messages.hpp"
#include "records/json/value.hpp"
#include "records/secret_text.hpp"
#include "runtime/backend.hpp"
#include "store/data_store.hpp"

namespace tolvik {
namespace {

// Items are refreshed when the cache is older than a minute; forced refreshes skip the freshness
// test, so their age does not matter.
constexpr int64_t kItemsMaxAgeMs = 60000;
constexpr int64_t kForcedMaxAgeMs = 300000;

// Absent or null reads as false; none after rejecting the call.
std::optional<bool> optional_flag(CommandCall& call, std::string_view key) {
  const Result<json::Value> value = command_argument(call, key);
  // A failed lookup and a JSON null both read as false.
  if (!value || value->is_null()) return false;
  if (value->kind() != json::Value::Kind::kBool) {
    // Rejecting answers the call, so the caller must return without starting a job.
    call.responder.reject(invalid_args_message(
        key, call.name, json::invalid_type(json::describe(*value), "a boolean")));
    return std::nullopt;
  }
  return value->as_bool();
}

std::shared_ptr<RadarServices> services_for(App& app, CommandCall& call) {
  return managed_for<RadarServices>(app, call, "radar");
}

// What a command that refreshes the radar works with. The radar settings are read in its job:
// the store's lock may be held by a write to a slow folder, and the window must not wait for it.
struct RadarSetup {
  std::shared_ptr<RadarServices> services;
  std::shared_ptr<DataStore> store;

  Result<RadarConfig> config() const {
    auto preferences = get_preferences(*store);
    if (!preferences) return preferences.failure();
    return std::move(preferences->features.radar);
  }
};

// The radar services, looked up after the backend and the arguments; none after answering the
// failure.
std::optional<RadarSetup> radar_setup(App& app, CommandCall& call, const Backend& backend) {
  auto services = services_for(app, call);
  if (!services) return std::nullopt;
  return RadarSetup{std::move(services), backend.store};
}

// connect and disconnect: the account work, then on success a forced refresh and the events.
void run_account_job(App& app, CommandCall call, RadarSetup radar,
                     std::function<Result<GoogleStatus>(GoogleAccount&)> work) {
  // Shared between the job and the follow-up callback, which emits only after the account work and
  // the refresh ran.
  auto succeeded = std::make_shared<bool>(false);
  run_command_job(
      app, std::move(call),
      [radar = std::move(radar), work = std::move(work), succeeded]() -> Result<std::string> {
        const Result<RadarConfig> config = radar.config();
        if (!config) return config.failure();
        RadarServices& services = *radar.services;
        auto status = work(services.account());
        if (!status) return status.failure();
        (void)services.radar().refresh_radar(*config, true, kForcedMaxAgeMs, services.now_ms());
        *succeeded = true;
        return serialize_google_status_json(*status);
      },
      [&app, succeeded] {
        if (*succeeded) emit_radar_changed(app);
      });
}

// A command without arguments whose job only reads the radar services.
void run_reading_job(App& app, CommandCall call, std::function<std::string(RadarServices&)> read) {
  const auto services = services_for(app, call);
  if (!services) return;
  run_command_job(
      app, std::move(call),
      [services, read = std::move(read)]() -> Result<std::string> { return read(*services); });
}

}  // namespace

void radar_status_command(App& app, CommandCall call) {
  run_reading_job(app, std::move(call), [](RadarServices& services) {
    return serialize_radar_status_json(services.radar().radar_status());
  });
}

void radar_request_access_command(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  auto radar = radar_setup(app, call, *backend);
  if (!radar) return;
  auto refreshed = std::make_shared<bool>(false);
  run_command_job(
      app, std::move(call),
      [radar = std::move(*radar), refreshed]() -> Result<std::string> {
        const Result<RadarConfig> config = radar.config();
        if (!config) return config.failure();
        Radar& cache = radar.services->radar();
        // There is no calendar store of our own to ask; the refresh is all that happens.
        (void)cache.refresh_radar(*config, true, kForcedMaxAgeMs, radar.services->now_ms());
        *refreshed = true;
        return serialize_radar_status_json(cache.radar_status());
      },
      [backend, refreshed] {
        if (*refreshed) emit_changed(*backend);
      });
}

void radar_items_command(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  // None means the call was already rejected; false is a normal, unforced read.
  const auto refresh = optional_flag(call, "refresh");
  if (!refresh) return;
  auto radar = radar_setup(app, call, *backend);
  if (!radar) return;
  auto changed = std::make_shared<bool>(false);
  run_command_job(
      app, std::move(call),
      [radar = std::move(*radar), force = *refresh, changed]() -> Result<std::string> {
        const Result<RadarConfig> config = radar.config();
        if (!config) return config.failure();
        Radar& cache = radar.services->radar();
        const int64_t now = radar.services->now_ms();
        *changed = cache.refresh_radar(*config, force, kItemsMaxAgeMs, now);
        // The reply is listed at the same instant as the refresh.
        return serialize_radar_items_json(cache.build_radar_items_reply(*config, now));
      },
      [backend, changed] {
        if (*changed) emit_changed(*backend);
      });
}

void radar_calendars_command(App& app, CommandCall call) {
  run_reading_job(app, std::move(call), [](RadarServices& services) {
    return serialize_radar_calendars_json(services.radar().radar_calendars());
  });
}

void radar_google_status_command(App& app, CommandCall call) {
  run_reading_job(app, std::move(call), [](RadarServices& services) {
    return serialize_google_status_json(services.account().read_google_status());
  });
}

void radar_google_connect_command(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  auto client_id = text_argument(call, "clientId");
  if (!client_id) return;
  auto client_secret = text_argument(call, "clientSecret");
  if (!client_secret) return;
  auto radar = radar_setup(app, call, *backend);
  if (!radar) return;
  // The secret moves into SecretText, and wipe_string is then applied to the argument's copy
  // before the job is queued.
  SecretText secret(*client_secret);
  wipe_string(*client_secret);
  run_account_job(app, std::move(call), std::move(*radar),
                  [id = std::move(*client_id), secret = std::move(secret)](GoogleAccount& account) {
                    return account.connect_google(id, secret.view());
                  });
}

void radar_google_disconnect_command(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  auto radar = radar_setup(app, call, *backend);
  if (!radar) return;
  // After disconnecting, the forced refresh sees not_connected and clears the Google entries,
  // calendars and lists.
  run_account_job(app, std::move(call), std::move(*radar),
                  [](GoogleAccount& account) { return account.disconnect_google(); });
}

}  // namespace tolvik
