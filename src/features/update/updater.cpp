#include "features/update/updater.hpp"

#include "features/update/install.hpp"
#include "features/update/minisign.hpp"

namespace tolvik {

Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterConfig& config,
                                                        UpdateHttp& http) {
  if (config.endpoint.empty() || config.public_key.empty())
    return fail(std::string(kUpdatesNotConfigured));
  if (auto allowed = check_update_address(config.endpoint, config.allow_loopback); !allowed)
    return allowed.failure();
  const auto response = http.get(config.endpoint, {}, {});
  if (!response) return response.failure();
  if (response->status != 200) return fail(std::string(kNoValidManifest));
  return read_update_manifest(response->body, config.platform, config.running_version);
}

Status download_and_install(const UpdaterConfig& config, UpdateHttp& http, FileSystem& fs,
                            const AvailableUpdate& update, const UpdateProgress& progress) {
  const auto key = decode_minisign_public_key(config.public_key);
  if (!key) return key.failure();
  if (auto allowed = check_update_address(update.url, config.allow_loopback); !allowed)
    return allowed;
  const auto response = http.get(update.url, progress.started, progress.progress);
  if (!response) return response.failure();
  if (response->status != 200)
    return fail("The update download failed with status " + std::to_string(response->status) + ".");
  if (response->content_length && *response->content_length != response->body.size())
    return fail("The update download ended early.");
  if (auto installed =
          install_package(fs, config.executable, *key, update.signature, response->body);
      !installed)
    return installed;
  if (progress.finished) progress.finished();
  return {};
}

}  // namespace tolvik
