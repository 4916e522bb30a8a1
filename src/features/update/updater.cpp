/*
 * Drives an update. check_for_update fetches and reads the manifest, and download_and_install
 * takes the AvailableUpdate it returned. The install checks the key, the signature file and what
 * it names, and the package address before any file is staged. It then streams the body into a
 * PackageInstall and lets finish check the digest and rename. Any early return drops the
 * PackageInstall, whose destructor removes the staged file.
 */
#include "features/update/updater.hpp"

#include "features/update/install.hpp"
#include "features/update/minisign.hpp"
#include "features/update/signed_release.hpp"

namespace tolvik {
namespace {

// A manifest is a few lines; anything longer is no manifest of ours.
constexpr std::size_t kManifestLimit = 1 << 20;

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
  std::string manifest;
  bool too_long = false;
  HttpRequest request;
  request.method = "GET";
  request.url = config.endpoint;
  request.on_body = [&](std::string_view piece) {
    // The limit is 1 MiB (1,048,576 bytes). Returning false asks the client to stop, and the piece
    // that crosses the limit is not kept.
    too_long = manifest.size() + piece.size() > kManifestLimit;
    if (!too_long) manifest.append(piece);
    return !too_long;
  };
  const HttpAnswer answer = http.send(request);
  // Tested before the answer's stage, so a body stopped for length is reported as a bad manifest
  // whatever stage the client ends in.
  if (too_long) return fail(std::string(kNoValidManifest));
  if (answer.stage != HttpAnswer::Stage::complete) return not_sent(request.url, answer);
  if (answer.status != 200) return fail(std::string(kNoValidManifest));
  return read_update_manifest(manifest, config.platform, config.running_version);
}

Status download_and_install(const UpdaterConfig& config, HttpClient& http, FileSystem& fs,
                            const AvailableUpdate& update, const UpdateProgress& progress) {
  const auto key = decode_minisign_public_key(config.public_key);
  if (!key) return key.failure();
  // What the signature names is checked before a byte is fetched.
  const auto signature = read_minisign_signature(*key, update.signature);
  if (!signature) return signature.failure();
  if (auto release = check_signed_release(signature->trusted_comment, update.version,
                                          config.platform, config.running_version);
      !release)
    return release;
  if (auto allowed = check_update_address(update.url, config.allow_loopback); !allowed)
    return allowed;

  auto install = PackageInstall::begin(fs, config.executable);
  if (!install) return install.failure();
  // A default Status is success, so a body with no pieces leaves it so. Each piece's write result
  // replaces it, and a failed write returns false to stop the body.
  Status written;
  HttpRequest request;
  request.method = "GET";
  request.url = update.url;
  request.on_start = progress.started;
  request.on_body = [&](std::string_view piece) {
    written = (*install)->write(piece);
    if (written && progress.progress) progress.progress(piece.size());
    return static_cast<bool>(written);
  };
  const HttpAnswer answer = http.send(request);
  // A failed write is reported ahead of the transport's stage, as the manifest's length is.
  if (!written) return written;
  if (answer.stage != HttpAnswer::Stage::complete) return not_sent(request.url, answer);
  if (answer.status != 200)
    return fail("The update download failed with status " + std::to_string(answer.status) + ".");
  if (auto installed = (*install)->finish(*key, *signature); !installed) return installed;
  if (progress.finished) progress.finished();
  return {};
}

}  // namespace tolvik
