#include "features/update/updater.hpp"

#include "features/update/install.hpp"
#include "features/update/minisign.hpp"

namespace tolvik {
namespace {

// The transport's failure in the words the page sorts its messages by.
Failure not_sent(const std::string& url, const HttpAnswer& answer) {
  return fail("error sending request for url (" + url + "): " + answer.error);
}

}  // namespace

Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterConfig& config,
                                                        HttpClient& http) {
  if (config.endpoint.empty() || config.public_key.empty())
    return fail(std::string(kUpdatesNotConfigured));
  if (auto allowed = check_update_address(config.endpoint, config.allow_loopback); !allowed)
    return allowed.failure();
  HttpRequest request;
  request.method = "GET";
  request.url = config.endpoint;
  const HttpAnswer answer = http.send(request);
  if (answer.stage != HttpAnswer::Stage::complete) return not_sent(request.url, answer);
  if (answer.status != 200) return fail(std::string(kNoValidManifest));
  return read_update_manifest(answer.body, config.platform, config.running_version);
}

Status download_and_install(const UpdaterConfig& config, HttpClient& http, FileSystem& fs,
                            const AvailableUpdate& update, const UpdateProgress& progress) {
  const auto key = decode_minisign_public_key(config.public_key);
  if (!key) return key.failure();
  if (auto allowed = check_update_address(update.url, config.allow_loopback); !allowed)
    return allowed;
  HttpRequest request;
  request.method = "GET";
  request.url = update.url;
  request.on_start = progress.started;
  request.on_chunk = progress.progress;
  const HttpAnswer answer = http.send(request);
  if (answer.stage != HttpAnswer::Stage::complete) return not_sent(request.url, answer);
  if (answer.status != 200)
    return fail("The update download failed with status " + std::to_string(answer.status) + ".");
  if (auto installed = install_package(fs, config.executable, *key, update.signature, answer.body);
      !installed)
    return installed;
  if (progress.finished) progress.finished();
  return {};
}

}  // namespace tolvik
