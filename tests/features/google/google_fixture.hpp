// A Google account on the loopback fake server, the in-memory secret store and a stepped clock.
#pragma once

#include <atomic>
#include <memory>

#include "features/google/google_account.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/posix/loopback_listener.hpp"
#include "records/json/declare.hpp"
#include "support/fake_google.hpp"

namespace tolvik::testing {

// Ends in the suffix that connect_google requires of a client ID, so sign-in tests pass the input
// checks with it.
inline constexpr const char* kClientId = "1234-abc.apps.googleusercontent.com";
// Start value of the fixture's clock, in milliseconds; tests derive token expiries from it.
inline constexpr int64_t kNow = 1781049600000;  // 2026-06-10 00:00 UTC

struct GoogleFixture {
  // reply decides what the fake browser sends back to the redirect. The clock lambda reads now, so
  // a test can step time by storing to it. The sign-in timeout is 2000 ms.
  explicit GoogleFixture(FollowingBrowser::Reply reply = nullptr)
      : browser(std::move(reply)),
        zone(named_zone("Europe/Berlin").value()),
        account(GoogleServices{
            *http, secrets, browser, bind_loopback_listener, [this] { return now.load(); }, *zone,
            loopback_google_endpoints(server.port()), std::chrono::milliseconds(2000)}) {}

  // Writes the sign-in as compact JSON under the keyring target and user that the account reads.
  void store(const Credentials& credentials) {
    secrets.entries[{std::string(kCredentialTarget), std::string(kCredentialUser)}] =
        json::to_compact(credentials);
  }
  std::optional<std::string> stored() {
    const auto it =
        secrets.entries.find({std::string(kCredentialTarget), std::string(kCredentialUser)});
    if (it == secrets.entries.end()) return std::nullopt;
    return it->second;
  }
  // Routes POST /token to a grant. Calling it again replaces the reply, so later grants return the
  // new token.
  void grant_token(std::string token, int expires_in = 3600) {
    server.route("POST", "/token",
                 ServedReply{200, R"({"access_token":")" + token + R"(","expires_in":)" +
                                      std::to_string(expires_in) + "}"});
  }

  // Declared before account, as are http, secrets, browser, now and zone. Members are built in
  // declaration order, and account's services refer to each of them, including server's port.
  FakeGoogleServer server;
  std::unique_ptr<HttpClient> http = make_curl_http_client(CurlOptions{true});
  FakeSecretStore secrets;
  FollowingBrowser browser;
  std::atomic<int64_t> now{kNow};
  std::unique_ptr<LocalZone> zone;
  GoogleAccount account;
};

inline Credentials signed_in(std::string scope =
                                 "https://www.googleapis.com/auth/calendar.readonly "
                                 "https://www.googleapis.com/auth/tasks.readonly") {
  return Credentials{kClientId, "secret", "refresh-1", "me@example.com", std::move(scope)};
}

}  // namespace tolvik::testing
