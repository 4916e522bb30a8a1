// GoogleAccount: the stored Google sign-in, its cache, the current access token, the status the
// interface shows and the disconnect; one object holds the caches so tests get fresh ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "features/google/google_platform.hpp"
#include "features/google/google_requests.hpp"
#include "records/credentials.hpp"
#include "records/interface.hpp"
#include "records/json/value.hpp"
#include "records/local_zone.hpp"
#include "store/store_env.hpp"

namespace tolvik {

inline constexpr std::string_view kCredentialTarget = "Tolvik/Google Calendar";
inline constexpr std::string_view kCredentialUser = "oauth";

// What the Google code reaches of the world.
struct GoogleServices {
  HttpClient& http;
  SecretStore& secrets;
  BrowserOpener& browser;
  BindLoopback bind_loopback;
  NowMs now_ms;
  const LocalZone& zone;
  GoogleEndpoints endpoints = published_google_endpoints();
  std::chrono::milliseconds sign_in_timeout{300000};
};

class GoogleAccount {
 public:
  explicit GoogleAccount(GoogleServices services) : services_(std::move(services)) {}
  GoogleAccount(const GoogleAccount&) = delete;
  GoogleAccount& operator=(const GoogleAccount&) = delete;

  GoogleServices& services() { return services_; }

  // The secret store's entry.
  Result<std::optional<Credentials>> read_stored_credentials();
  Status store_credentials(const Credentials& credentials);
  Status delete_stored_credentials();

  // The cached sign-in, read from the secret store on first use (a failed read is tried again).
  Result<std::optional<Credentials>> load_credentials();
  void set_cached_credentials(std::optional<Credentials> credentials);

  // Caches the reply's access token for the sign-in it was granted to.
  Result<SecretText> take_access_token(const json::Value& reply, const Credentials& owner);
  // The cached token of this sign-in while it has more than a minute left.
  std::optional<SecretText> cached_access_token(const Credentials& owner, int64_t now_ms);
  // The cached token, or a new one from the refresh grant.
  Result<SecretText> access_token_for(const Credentials& credentials);

  GoogleStatus read_google_status();
  Result<GoogleStatus> disconnect_google();
  // The browser sign-in (sign_in.cpp).
  Result<GoogleStatus> connect_google(std::string_view client_id, std::string_view client_secret);

 private:
  enum class Loaded { unloaded, none, present };

  GoogleServices services_;
  std::mutex credentials_mutex_;
  Loaded loaded_ = Loaded::unloaded;
  Credentials credentials_;
  std::mutex token_mutex_;
  std::optional<SecretText> token_;
  int64_t token_expiry_ = 0;
  std::string token_owner_;  // which sign-in the token belongs to: a digest, not its secret
};

// Whether the blank-separated scope list grants the Tasks read-only scope.
bool scope_grants_tasks(std::string_view scope);

}  // namespace tolvik
