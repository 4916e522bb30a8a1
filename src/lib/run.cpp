#include "lib/run.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "features/radar/radar_services.hpp"
#include "features/shortcuts/shortcut_actions.hpp"
#include "features/tray/tray_actions.hpp"
#include "features/update/install.hpp"
#include "lib/app_context.hpp"
#include "lib/commands.hpp"
#include "lib/file_commands.hpp"
#include "lib/preference_commands.hpp"
#include "lib/release_settings.hpp"
#include "lib/setup.hpp"
#include "lib/test_servers.hpp"
#include "lib/update_commands.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/desktop_app.hpp"
#include "platform/linux/file_manager.hpp"
#include "platform/linux/idle_sources.hpp"
#include "platform/linux/inotify_watcher.hpp"
#include "platform/linux/notifier.hpp"
#include "platform/linux/secret_service.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/linux/xdg_autostart.hpp"
#include "platform/linux/xdg_browser.hpp"
#include "platform/posix/app_dirs.hpp"
#include "platform/posix/loopback_listener.hpp"
#include "platform/posix/open_folder.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "runtime/operation_thread.hpp"
#include "runtime/resources.hpp"
#include "runtime/runtime_loop.hpp"

namespace tolvik {
namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;
// How long the exit waits for work still running.
constexpr std::chrono::seconds kExitWait{5};

std::string icon_png() {
  const auto icons = AssetTable(embedded_icons());
  return icons.read_asset("/tolvik.png").value_or("");
}

struct ContextJob {
  std::optional<AppContext> context;
  bool panicked = false;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context.emplace(build_app_context(AssetTable(embedded_assets()), icon_png()));
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack, and waits for it.
Result<AppContext> build_context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) return fail("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.panicked || !job.context) return fail("the application context panicked during creation");
  return std::move(*job.context);
}

std::string running_executable() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "" : path.string();
}

RadarPlatform radar_platform(const TestServers& servers) {
  RadarPlatform platform;
  CurlOptions http;
  if (servers.google_port) {
    platform.endpoints = loopback_google_endpoints(*servers.google_port);
    http.allow_loopback_http = true;
  }
  platform.http = make_curl_http_client(http);
  platform.secrets = make_secret_service_store();
  platform.browser = make_xdg_browser_opener();
  platform.bind_loopback = bind_loopback_listener;
  return platform;
}

// The manifest names packages per platform, as "{os}-{architecture}".
constexpr std::string_view update_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

std::shared_ptr<UpdateServices> update_services(const AppContext& context,
                                                const std::string& executable,
                                                const TestServers& servers) {
  UpdaterConfig config{std::string(kReleaseEndpoint),
                       std::string(kReleasePublicKey),
                       context.config.version,
                       std::string(update_platform()),
                       executable,
                       false};
  if (servers.update_port) {
    config.endpoint = "http://127.0.0.1:" + std::to_string(*servers.update_port) +
                      "/releases/latest/download/latest.json";
    config.public_key = servers.update_key;
    config.allow_loopback = true;
  }
  CurlOptions http;
  http.allow_loopback_http = config.allow_loopback;
  // A program file takes its time on a slow line; a stalled one is given up.
  http.time_limit = std::chrono::minutes(30);
  http.stall_limit = std::chrono::seconds(30);
  http.max_body_bytes = size_t{512} << 20;
  return std::make_shared<UpdateServices>(std::move(config), make_curl_http_client(http),
                                          real_file_system());
}

}  // namespace

int run(int argc, char** argv) {
  // Taken before the toolkit removes the arguments it knows: a restart passes on all of them.
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") automation = true;
  }
#ifndef TOLVIK_AUTOMATION
  if (automation) {
    std::cerr << "This build of Tolvik cannot be controlled remotely (--automation)." << std::endl;
    return 2;
  }
#endif

  // A second start shows the running copy's window and ends: two copies would show every
  // reminder twice.
  linux_desktop::DesktopApp* running_app = nullptr;
  const auto data_directory = app_data_directory();
  const char* home = std::getenv("HOME");
  linux_desktop::SingleInstance instance(
      linux_desktop::instance_bus_name(std::string(kAppIdentifier),
                                       data_directory ? data_directory->string() : "",
                                       home ? home : ""),
      [&running_app](const std::string& startup_id) {
        if (running_app) running_app->present_main_window(startup_id);
      });
  if (!instance.is_first()) return 0;

  if (!linux_desktop::open_display(&argc, &argv)) {
    linux_desktop::show_startup_failure(
        "no display. Start it inside a desktop session, or headless with: xvfb-run -a scripts/run",
        false);
    return 1;
  }

  auto context = build_context_on_large_stack();
  if (!context) {
    std::cerr << context.error() << std::endl;
    return 101;
  }

  TestServers servers;
#ifdef TOLVIK_AUTOMATION
  servers = test_servers_from_environment();
#endif
  // Resolved now: once an update replaced the file, the link names a deleted one.
  const std::string executable = running_executable();
  linux_desktop::DesktopOptions options;
  options.automation = automation;
  options.autostart_command = linux_desktop::autostart_program(argc > 0 ? argv[0] : "", executable);
  if (data_directory) options.site_data_dir = (*data_directory / "webview").string();
  init_http_once();
  linux_desktop::DesktopApp app(*context, options);
  running_app = &app;
  manage_radar_services(app, radar_platform(servers));
  app.state().manage(std::make_shared<Resources>());
  app.state().manage(update_services(*context, executable, servers));
  // A killed install leaves its staged package beside the program.
  if (!executable.empty()) remove_stale_packages(real_file_system(), executable);
  app.state().manage(std::make_shared<RestartServices>(RestartServices{
      executable.empty() ? std::string(argc > 0 ? argv[0] : "") : executable, arguments,
      [&instance](const std::string& program, const std::vector<std::string>& args) {
        // The successor must find the name free, or it would only show us.
        instance.release();
        const int error = spawn_detached(program, args);
        if (error) instance.claim_again();
        return error;
      }}));
  app.state().manage(
      std::make_shared<FileManager>(FileManager{linux_desktop::show_item_in_file_manager}));
  app.set_command_handler([&app](CommandCall& call) { return invoke_handler(app, call); });
  app.set_shortcut_handler([&app] { on_global_shortcut(app); });
  // The desktop's shortcut service came late (a portal started after us): the stored
  // preferences are given to it again.
  app.set_shortcut_appeared_handler([&app] {
    app.jobs().spawn(
        [&app] {
          const auto backend = app.state().try_get<Backend>();
          if (!backend) return;  // the start has yet to apply them
          apply_stored_os_preferences(app, *backend->store);
          emit_changed(*backend);
        },
        "the stored preferences given to a desktop portal that came later");
  });
  app.set_tray_menu_handler([&app](const std::string& id) { handle_tray_menu_item(app, id); });
  const auto notifier =
      linux_desktop::make_desktop_notifier(context->config.product_name, "tolvik");
  app.state().manage(std::make_shared<DesktopNotices>(
      DesktopNotices{[notifier](const std::string& title, const std::string& body) {
        notifier->show(title, body, "", {}, {});
      }}));
  RuntimeServices services;
  services.notifier = notifier;
  services.watch_folder = linux_desktop::watch_folder_with_inotify;
  services.idle_time = linux_desktop::make_desktop_idle_source().source;
  app.state().manage(std::make_shared<RuntimeServices>(std::move(services)));

  try {
    if (const Status created = app.create_main_window(); !created) {
      linux_desktop::show_startup_failure(created.error(), true);
      return 1;
    }
    if (const Status ready = setup_app(app); !ready) {
      if (Window* main = app.window("main")) (void)main->hide();
      linux_desktop::show_startup_failure(ready.error(), true);
      return 1;
    }
    const int code = app.run();
    // A change chosen just before Quit must still reach its files; a job that needs longer (a
    // sign-in can wait for minutes) is cut short, and what it was writing goes with it, as does
    // a write the runtime thread may be in the middle of.
    const std::vector<std::string> unfinished = app.finish_jobs(kExitWait);
    remove_unfinished_writes(app);
    if (!unfinished.empty()) {
      std::string names;
      for (const std::string& name : unfinished) names += (names.empty() ? "" : "; ") + name;
      std::cerr << "Tolvik: quit before these had finished, so they were cut short: " << names
                << std::endl;
    }
    // The process ends here, as the event loop did: nothing is torn down behind running jobs.
    std::fflush(nullptr);
    std::_Exit(code);
  } catch (const std::exception& error) {
    linux_desktop::show_startup_failure(std::string("error running Tolvik: ") + error.what(), true);
    return 1;
  }
}

}  // namespace tolvik
