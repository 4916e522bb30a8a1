// The page's update commands: checking for a release, downloading and installing it with
// progress reports, releasing a kept update, and restarting into the installed program.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/update/updater.hpp"
#include "lib/bridge.hpp"
#include "runtime/app.hpp"

namespace tolvik {

// The updater of the running program, kept as managed state.
struct UpdateServices {
  UpdateServices(UpdaterConfig updater_config, std::unique_ptr<HttpClient> client,
                 FileSystem& file_system)
      : config(std::move(updater_config)), http(std::move(client)), fs(file_system) {}

  const UpdaterConfig config;
  const std::unique_ptr<HttpClient> http;
  FileSystem& fs;
  // One download and install at a time: two would write the same staged file.
  std::atomic<bool> installing{false};
};

// What a restart starts: the program file as the running program was started from, with the
// same arguments; `spawn` answers 0 or the error number of a failed start.
struct RestartServices {
  std::string program;
  std::vector<std::string> arguments;
  std::function<int(const std::string&, const std::vector<std::string>&)> spawn;
};

// Sizes of the progress reports: chunks are added up to about this many bytes per report.
inline constexpr std::size_t kProgressReportBytes = 256 * 1024;

void updater_check_command(App& app, CommandCall call);
void updater_download_and_install_command(App& app, CommandCall call);
void resources_close_command(App& app, CommandCall call);
void process_restart_command(App& app, CommandCall call);

}  // namespace tolvik
