/*
 * Tests the updater end to end over a fake HTTP client. check_for_update fetches and reads the
 * manifest, and download_and_install streams the package into a staged install while reporting
 * progress. FakeHttp serves bodies from a route table, records every address asked for, and cuts
 * bodies into four-byte pieces. It reports a broken transfer when a body is shorter than the
 * length it claims. The fixture holds the old executable, a signing key and a config. publish
 * replaces the manifest, and the routes show what was fetched and in what order of refusal.
 */
#include "features/update/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "features/update/signing.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::read_text;
using testing::SigningKey;
using testing::TempFolder;
using testing::to_base64;
using testing::write_text;

// Serves fixed bodies by address, in chunks of four bytes; a body shorter than the length it
// claims ends as a broken transfer, as a real client reports it.
class FakeHttp final : public HttpClient {
 public:
  struct Route {
    int status = 200;
    std::string body;
    std::optional<std::uint64_t> content_length;
  };
  std::map<std::string, Route> routes;
  std::vector<std::string> requested;

  HttpAnswer send(const HttpRequest& request) override {
    requested.push_back(request.url);
    const auto it = routes.find(request.url);
    // An unknown address gets a complete 404 answer, which the manifest check treats like any
    // other missing manifest.
    if (it == routes.end()) return HttpAnswer{HttpAnswer::Stage::complete, 404, "Not Found", ""};
    const Route& route = it->second;
    const bool success = route.status >= 200 && route.status <= 299;
    HttpAnswer answer{HttpAnswer::Stage::complete, route.status, "", ""};
    // on_start receives the claimed length, or none, and only for a 2xx status.
    if (success && request.on_start) request.on_start(route.content_length);
    for (std::size_t at = 0; at < route.body.size(); at += 4) {
      const auto piece = std::string_view(route.body).substr(at, 4);
      // Without an on_body callback the pieces collect into the answer's body. With one, a non-2xx
      // body is dropped piece by piece and the answer still carries its status.
      if (!request.on_body) {
        answer.body.append(piece);
      } else if (success && !request.on_body(piece)) {
        return HttpAnswer{HttpAnswer::Stage::body_failed, 0, "", "the download was given up"};
      }
    }
    // The check comes after every piece is delivered: 8 of a claimed 17 bytes are streamed, then
    // the transfer fails.
    if (route.content_length && *route.content_length > route.body.size())
      return HttpAnswer{HttpAnswer::Stage::body_failed, 0, "", "transfer closed early"};
    return answer;
  }
};

constexpr const char* kManifestUrl = "https://releases.test/latest.json";
constexpr const char* kPackageUrl = "https://releases.test/tolvik-0.5.0";

class Updater : public ::testing::Test {
 protected:
  Updater() {
    write_text(executable, "running 0.4.0");
    ::chmod(executable.c_str(), 0755);
    // The fields are the manifest address, the key setting, the running version, the platform and
    // the executable path.
    config = {kManifestUrl, signer.public_key_setting(), "0.4.0", "linux-x86_64", executable};
  }

  std::string signed_as(std::string_view version, std::string_view platform = "linux-x86_64") {
    return signer.sign(package, testing::release_comment(version, platform));
  }

  void publish(const char* version, const std::string& signature) {
    const nlohmann::json manifest{
        {"version", version},
        {"platforms",
         {{"linux-x86_64", {{"url", kPackageUrl}, {"signature", to_base64(signature)}}}}}};
    http.routes[kManifestUrl] = {200, manifest.dump(), std::nullopt};
  }

  AvailableUpdate checked() {
    auto found = check_for_update(config, http);
    EXPECT_TRUE(found && found->has_value());
    // On failure the EXPECT records it, and an empty AvailableUpdate is returned so the test can
    // go on.
    return found && found->has_value() ? **found : AvailableUpdate{};
  }

  TempFolder folder;
  Path executable = folder / "tolvik";
  SigningKey signer;
  UpdaterConfig config;
  FakeHttp http;
  std::string package = "new program 0.5.0";
};

TEST_F(Updater, AnswersTheCheckFromTheManifest) {
  // An empty config is refused before any request is sent.
  EXPECT_EQ(check_for_update(UpdaterConfig{}, http).error(), kUpdatesNotConfigured);
  EXPECT_TRUE(http.requested.empty());

  // No route exists yet, so the 404 page reads as no valid manifest.
  EXPECT_EQ(check_for_update(config, http).error(), kNoValidManifest);  // no manifest published

  publish("0.4.0", "");
  const auto same = check_for_update(config, http);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->has_value());

  publish("0.5.0", signed_as("0.5.0"));
  EXPECT_EQ(checked().version, "0.5.0");

  // A manifest is small: a long one is refused, however it continues.
  http.routes[kManifestUrl].body += std::string(1 << 20, ' ');
  EXPECT_EQ(check_for_update(config, http).error(), kNoValidManifest);

  UpdaterConfig plain = config;
  plain.endpoint = "http://releases.test/latest.json";
  // An http endpoint is refused by the address check, whatever the route table holds.
  EXPECT_FALSE(check_for_update(plain, http));
}

TEST_F(Updater, InstallsAGoodPackageReportingProgressInOrder) {
  publish("0.5.0", signed_as("0.5.0"));
  http.routes[kPackageUrl] = {200, package, package.size()};
  std::vector<std::string> events;
  const UpdateProgress progress{
      [&](std::optional<std::uint64_t> length) {
        events.push_back("Started " + (length ? std::to_string(*length) : "none"));
      },
      [&](std::size_t chunk) { events.push_back("Progress " + std::to_string(chunk)); },
      [&] { events.push_back("Finished"); }};
  ASSERT_TRUE(download_and_install(config, http, real_file_system(), checked(), progress));
  EXPECT_EQ(read_text(executable), package);
  // The 17 bytes arrive as 4, 4, 4, 4 and 1. "Started 17" comes from the route's content length,
  // and Finished comes only after the install.
  const std::vector<std::string> expected{"Started 17", "Progress 4", "Progress 4", "Progress 4",
                                          "Progress 4", "Progress 1", "Finished"};
  EXPECT_EQ(events, expected);
}

TEST_F(Updater, RefusesABadDownloadAndChangesNothing) {
  std::string tampered = package;
  tampered[0] = 'N';
  struct Case {
    const char* name;
    std::string signature;
    FakeHttp::Route route;
    // Signature, version, platform and file checks run before the download, so those rows never
    // ask for the package. Content and transfer faults show up only after it is fetched.
    bool fetched;  // whether the package was asked for before the refusal
  } cases[] = {
      {"tampered", signed_as("0.5.0"), {200, tampered, tampered.size()}, true},
      {"truncated", signed_as("0.5.0"), {200, package.substr(0, 8), package.size()}, true},
      {"server error", signed_as("0.5.0"), {500, package, std::nullopt}, true},
      {"another key",
       SigningKey().sign(package, testing::release_comment("0.5.0")),
       {200, package, package.size()},
       false},
      {"missing signature", "", {200, package, std::nullopt}, false},
      // Whoever controls the manifest offers an older, genuinely signed program...
      {"rollback", signed_as("0.3.0"), {200, package, package.size()}, false},
      // ... or another platform's signed program under this platform's name.
      {"substitution", signed_as("0.5.0", "linux-aarch64"), {200, package, package.size()}, false},
      // ... or another signed file of the same release.
      {"another file of the release",
       signer.sign(package,
                   "file:tolvik-0.5.0-linux-x86_64.tar.gz version:0.5.0 platform:linux-x86_64"),
       {200, package, package.size()},
       false},
  };
  for (const auto& row : cases) {
    publish("0.5.0", row.signature);
    http.routes[kPackageUrl] = row.route;
    http.requested.clear();
    bool finished = false;
    // The finish callback must not run for any refused download.
    const UpdateProgress progress{{}, {}, [&] { finished = true; }};
    const AvailableUpdate update = checked();
    EXPECT_FALSE(download_and_install(config, http, real_file_system(), update, progress))
        << row.name;
    EXPECT_FALSE(finished) << row.name;
    EXPECT_EQ(read_text(executable), "running 0.4.0") << row.name;
    EXPECT_EQ(std::count(http.requested.begin(), http.requested.end(), kPackageUrl),
              row.fetched ? 1 : 0)
        << row.name;
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
      ++entries;
    // Only the executable remains, so a refused download leaves no staged file behind.
    EXPECT_EQ(entries, 1) << row.name << ": the staged file is gone";
  }
}

}  // namespace
}  // namespace tolvik
