// The updater: checks the configured release manifest and installs a newer, signed program file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "features/update/manifest.hpp"
#include "platform/http_client.hpp"
#include "records/result.hpp"
#include "store/file_system.hpp"

namespace tolvik {

inline constexpr std::string_view kUpdatesNotConfigured =
    "Updates are not configured in this build: it has no release endpoint or public key.";

struct UpdaterConfig {
  std::string endpoint;         // the manifest's address; "" when the build has none
  std::string public_key;       // base64 of the minisign public key file; "" when none
  std::string running_version;  // "0.4.0"
  std::string platform;         // "linux-x86_64"
  Path executable;              // the program file an update replaces
  bool allow_loopback = false;  // plain http to 127.0.0.1, for test builds only
};

// The download's events, in order: started (with the length when known), progress, finished.
struct UpdateProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterConfig& config,
                                                        HttpClient& http);

Status download_and_install(const UpdaterConfig& config, HttpClient& http, FileSystem& fs,
                            const AvailableUpdate& update, const UpdateProgress& progress);

}  // namespace tolvik
