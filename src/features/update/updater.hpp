// The updater: checks the configured release manifest and installs a newer, signed program file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "features/update/manifest.hpp"
#include "records/result.hpp"
#include "store/file_system.hpp"

namespace tolvik {

inline constexpr std::string_view kUpdatesNotConfigured =
    "Updates are not configured in this build: it has no release endpoint or public key.";

// A minimal GET: the status and the whole body, with the announced length and each chunk
// reported as they arrive. A connection that ends early is a failure or a short body.
struct UpdateResponse {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::string body;
};
class UpdateHttp {
 public:
  virtual ~UpdateHttp() = default;
  virtual Result<UpdateResponse> get(
      const std::string& url,
      const std::function<void(std::optional<std::uint64_t> content_length)>& on_start,
      const std::function<void(std::size_t chunk)>& on_chunk) = 0;
};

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
                                                        UpdateHttp& http);

Status download_and_install(const UpdaterConfig& config, UpdateHttp& http, FileSystem& fs,
                            const AvailableUpdate& update, const UpdateProgress& progress);

}  // namespace tolvik
