/*
 * Reads the release manifest JSON into the update it offers for one platform, and vets download
 * addresses. The version is compared with the running one before the platform is looked at, so a
 * manifest that is not newer succeeds with no update even when it lacks this platform. Most shape
 * faults report kNoValidManifest, while a missing platform entry gets its own message.
 */
#include "features/update/manifest.hpp"

#include <nlohmann/json.hpp>

#include "features/update/minisign.hpp"
#include "features/update/version.hpp"

namespace tolvik {
namespace {

using nlohmann::json;

// Gives none both for a missing key and for a value of another JSON type, such as a number.
std::optional<std::string> text_at(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<std::optional<AvailableUpdate>> read_update_manifest(std::string_view text,
                                                            std::string_view platform,
                                                            std::string_view running_version) {
  // With exceptions off, malformed text yields a discarded value instead of throwing.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return fail(std::string(kNoValidManifest));
  const auto version = text_at(document, "version");
  const auto parsed = version ? parse_semver(*version) : std::nullopt;
  const auto running = parse_semver(running_version);
  if (!parsed || !running) return fail(std::string(kNoValidManifest));
  // An equal or older version is success with no update, not an error.
  if (compare_semver(*parsed, *running) <= 0) return std::optional<AvailableUpdate>();

  const auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object())
    return fail(std::string(kNoValidManifest));
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return fail("the platform `" + std::string(platform) +
                "` was not found in the response `platforms` object");
  const auto url = text_at(*entry, "url");
  if (!url) return fail(std::string(kNoValidManifest));

  AvailableUpdate update;
  update.version = *version;
  update.notes = text_at(document, "notes").value_or("");
  update.date = text_at(document, "pub_date");
  update.url = *url;
  // The signature file comes base64-encoded; text that does not decode is kept so that the
  // check refuses it as malformed.
  if (const auto signature = text_at(*entry, "signature"))
    update.signature = decode_base64(*signature).value_or(*signature);
  return std::optional<AvailableUpdate>(std::move(update));
}

Status check_update_address(std::string_view url, bool allow_loopback) {
  if (url.starts_with("https://") && url.size() > 8) return {};
  if (allow_loopback &&
      (url.starts_with("http://127.0.0.1:") || url.starts_with("http://127.0.0.1/")))
    return {};
  return fail("Refusing the update address " + std::string(url) + ": only HTTPS is allowed.");
}

}  // namespace tolvik
