#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "features/radar/radar_services.hpp"
#include "features/shortcuts/shortcut_actions.hpp"
#include "features/tray/tray_actions.hpp"
#include "lib/app_context.hpp"
#include "lib/commands.hpp"
#include "lib/setup.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/desktop_app.hpp"
#include "platform/linux/inotify_watcher.hpp"
#include "platform/linux/notifier.hpp"
#include "platform/linux/secret_service.hpp"
#include "platform/linux/x11_idle.hpp"
#include "platform/linux/xdg_autostart.hpp"
#include "platform/linux/xdg_browser.hpp"
#include "platform/posix/app_dirs.hpp"
#include "platform/posix/loopback_listener.hpp"
#include "runtime/operation_thread.hpp"
#include "runtime/runtime_loop.hpp"

namespace tolvik {
namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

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

// Google's published addresses; only a test build may point them at a loopback test server.
RadarPlatform radar_platform() {
  RadarPlatform platform;
  CurlOptions http;
#ifdef TOLVIK_AUTOMATION
  if (const char* port = std::getenv("TOLVIK_TEST_GOOGLE_PORT")) {
    const long number = std::strtol(port, nullptr, 10);
    if (number > 0 && number < 65536) {
      platform.endpoints = loopback_google_endpoints(static_cast<uint16_t>(number));
      http.allow_loopback_http = true;
    }
  }
#endif
  platform.http = make_curl_http_client(http);
  platform.secrets = make_secret_service_store();
  platform.browser = make_xdg_browser_opener();
  platform.bind_loopback = bind_loopback_listener;
  return platform;
}

}  // namespace

int run(int argc, char** argv) {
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

  linux_desktop::DesktopOptions options;
  options.automation = automation;
  options.autostart_command =
      linux_desktop::autostart_program(argc > 0 ? argv[0] : "", running_executable());
  if (const auto directory = app_data_directory()) {
    options.site_data_dir = (*directory / "webview").string();
  }
  init_http_once();
  linux_desktop::DesktopApp app(*context, options);
  manage_radar_services(app, radar_platform());
  app.set_command_handler([&app](CommandCall& call) { return invoke_handler(app, call); });
  app.set_shortcut_handler([&app] { on_global_shortcut(app); });
  app.set_tray_menu_handler([&app](const std::string& id) { handle_tray_menu_item(app, id); });
  const auto notifier =
      linux_desktop::make_desktop_notifier(context->config.product_name, "tolvik");
  app.state().manage(std::make_shared<DesktopNotices>(
      DesktopNotices{[notifier](const std::string& title, const std::string& body) {
        return notifier->show(title, body, "");
      }}));
  RuntimeServices services;
  services.notifier = notifier;
  services.watch_folder = linux_desktop::watch_folder_with_inotify;
  services.idle_time = linux_desktop::make_x11_idle_source();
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
    // Jobs may still be running (a sign-in can wait for minutes) and would hold up the
    // teardown: the process ends here, as the event loop did.
    std::fflush(nullptr);
    std::_Exit(code);
  } catch (const std::exception& error) {
    linux_desktop::show_startup_failure(std::string("error running Tolvik: ") + error.what(), true);
    return 1;
  }
}

}  // namespace tolvik
