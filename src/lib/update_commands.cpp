/*
 * Carries out the page's updater commands on the managed UpdateServices and Resources. A check
 * keeps any update it finds in Resources and answers that update's handle. The download command
 * looks the handle up and installs it in a command job, sending progress events to a page
 * function. The installing flag is claimed before that job starts and cleared when the job ends.
 * While the flag is set, both a second download and a restart are rejected.
 */
#include "lib/update_commands.hpp"

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "lib/command_args.hpp"
#include "lib/command_frame.hpp"
#include "runtime/resources.hpp"

namespace tolvik {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kInProgress = "An update is already in progress.";

// The download's events for the page's channel; chunks are gathered so that a large package
// does not cost the page thousands of calls.
class ProgressReports {
 public:
  ProgressReports(PageFunctionCall call_page, uint64_t function_id)
      : call_page_(std::move(call_page)), function_id_(function_id) {}

  // Keeps the announced length so that chunk can flush as soon as the last byte is in, instead of
  // waiting for finished.
  void started(std::optional<std::uint64_t> content_length) {
    length_ = content_length;
    send("Started", content_length ? Json{{"contentLength", *content_length}} : Json::object());
  }
  void chunk(std::size_t bytes) {
    pending_ += bytes;
    received_ += bytes;
    // With 256 KiB per report and 16 KiB chunks, one Progress of 262144 goes out per 16 chunks.
    // For an announced 300 KiB package, reports come at 256 KiB and then 44 KiB, when received
    // reaches the length.
    if (pending_ >= kProgressReportBytes || (length_ && received_ >= *length_)) flush();
  }
  void finished() {
    // Flushing first means the page has counted every byte before it sees Finished.
    flush();
    send("Finished", nullptr);
  }

 private:
  void flush() {
    // Keeps out an empty Progress event when the last chunk has already flushed.
    if (pending_ == 0) return;
    send("Progress", Json{{"chunkLength", pending_}});
    pending_ = 0;
  }
  void send(const char* event, Json data) {
    // Without a page function the events are dropped and the download still runs.
    if (call_page_)
      call_page_(function_id_, Json{{"event", event}, {"data", std::move(data)}}.dump());
  }

  PageFunctionCall call_page_;
  uint64_t function_id_;
  std::optional<std::uint64_t> length_;
  std::uint64_t received_ = 0;
  std::size_t pending_ = 0;
};

}  // namespace

void updater_check_command(App& app, CommandCall call) {
  const auto services = managed_for<UpdateServices>(app, call, "updater");
  if (!services) return;
  const auto resources = managed_for<Resources>(app, call, "resources");
  if (!resources) return;
  run_command_job(app, std::move(call), [services, resources]() -> Result<std::string> {
    auto found = check_for_update(services->config, *services->http);
    if (!found) return found.failure();
    // The page receives JSON null when there is no newer release.
    if (!found->has_value()) return std::string("null");
    auto update = std::make_shared<AvailableUpdate>(std::move(**found));
    Json answer{{"version", update->version},
                {"body", update->notes},
                {"date", update->date ? Json(*update->date) : Json(nullptr)}};
    // The handle is how the download command finds this same update later; it stays in Resources
    // until resources_close_command closes it.
    answer["handle"] = resources->add(std::move(update));
    return answer.dump();
  });
}

void updater_download_and_install_command(App& app, CommandCall call) {
  const auto services = managed_for<UpdateServices>(app, call, "updater");
  if (!services) return;
  const auto resources = managed_for<Resources>(app, call, "resources");
  if (!resources) return;
  const auto handle = number_argument(call, "handle");
  if (!handle) return;
  const auto function_id = number_argument(call, "progressFnId");
  if (!function_id) return;
  auto update = resources->get<AvailableUpdate>(*handle);
  if (!update) {
    return call.responder.reject("No update has the handle " + std::to_string(*handle) +
                                 "; check for updates again.");
  }
  // exchange answers the previous value, so only the call that finds false goes on. A second call
  // sees true, leaves the flag as it is and is rejected.
  if (services->installing.exchange(true)) return call.responder.reject(std::string(kInProgress));
  auto reports = std::make_shared<ProgressReports>(call.call_page, *function_id);
  run_command_job(app, std::move(call), [services, update, reports]() -> Result<std::string> {
    // The destructor clears the flag on every way out of the job, a failed install included, so a
    // later attempt is not blocked.
    struct Done {
      std::atomic<bool>& flag;
      ~Done() { flag = false; }
    } done{services->installing};
    const UpdateProgress progress{
        [reports](std::optional<std::uint64_t> length) { reports->started(length); },
        [reports](std::size_t bytes) { reports->chunk(bytes); },
        [reports] { reports->finished(); }};
    if (auto installed = download_and_install(services->config, *services->http, services->fs,
                                              *update, progress);
        !installed)
      return installed.failure();
    return std::string("null");
  });
}

void resources_close_command(App& app, CommandCall call) {
  const auto resources = managed_for<Resources>(app, call, "resources");
  if (!resources) return;
  const auto handle = number_argument(call, "handle");
  if (!handle) return;
  if (!resources->close(*handle))
    return call.responder.reject("No resource has the handle " + std::to_string(*handle) + ".");
  call.responder.resolve("null");
}

void process_restart_command(App& app, CommandCall call) {
  const auto restart = managed_for<RestartServices>(app, call, "restart");
  if (!restart) return;
  // Started mid-install, the new process could run the old program and this one's exit would
  // cut the install short.
  if (const auto updates = app.state().try_get<UpdateServices>(); updates && updates->installing)
    return call.responder.reject(std::string(kInProgress));
  // A nonzero answer is an error number, which strerror turns into the rejection text.
  if (const int error = restart->spawn(restart->program, restart->arguments)) {
    return call.responder.reject("Could not start " + restart->program + ": " +
                                 std::strerror(error));
  }
  // The page is answered before the app is asked to exit.
  call.responder.resolve("null");
  app.exit(0);
}

}  // namespace tolvik
