/*
 * Keeps the Google sign-in in the desktop secret store, caches it in memory after the first read,
 * and holds one access token for it. load_credentials fills the credential cache under its mutex.
 * access_token_for answers from the token cache while more than a minute remains; otherwise it
 * posts the refresh grant, and take_access_token stores the reply's token with its expiry and an
 * owner digest. The token cache answers only the sign-in whose digest it was stored with.
 * disconnect_google revokes the token, clears both caches and deletes the stored entry.
 */
#include "features/google/google_account.hpp"

#include <sodium.h>

#include <limits>

#include "records/json/declare.hpp"

namespace tolvik {
namespace {

// Where the sign-in is kept, as the error texts name it.
#ifdef _WIN32
constexpr std::string_view kKeyring = "Windows Credential Manager";
#else
constexpr std::string_view kKeyring = "the Secret Service keyring";
#endif

// Names the sign-in without keeping a copy of its refresh token.
std::string token_owner_key(const Credentials& credentials) {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  const auto add = [&state](std::string_view text) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                              text.size());
  };
  add(credentials.client_id);
  // The newline marks where the client id ends and the token begins inside the hashed input.
  add(std::string_view("\n", 1));
  add(credentials.refresh_token.view());
  crypto_generichash_final(&state, digest.data(), digest.size());
  return std::string(digest.begin(), digest.end());
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}  // namespace

// Walks the list token by token, skipping runs of blanks. Only an exact whole-token match counts,
// so an empty or blank-only scope gives false, and a token that merely starts with the read-only
// scope does not match.
bool scope_grants_tasks(std::string_view scope) {
  size_t p = 0;
  while (p < scope.size()) {
    while (p < scope.size() && is_space(scope[p])) ++p;
    size_t end = p;
    while (end < scope.size() && !is_space(scope[end])) ++end;
    if (end > p && scope.substr(p, end - p) == kTasksReadonlyScope) return true;
    p = end;
  }
  return false;
}

Result<std::optional<Credentials>> GoogleAccount::read_stored_credentials() {
  SecretStore::Read read = services_.secrets.read_secret(kCredentialTarget, kCredentialUser);
  if (read.kind == SecretStore::Read::Kind::not_found) return std::optional<Credentials>();
  if (read.kind == SecretStore::Read::Kind::failed) {
    return fail("Could not read the Google sign-in from " + std::string(kKeyring) + " (error " +
                std::to_string(read.error_code) + ").");
  }
  auto parsed = parse_credentials_text(read.secret);
  // The raw secret text is wiped right after parsing, before either outcome returns.
  wipe_string(read.secret);
  if (!parsed) return fail("The saved Google sign-in is unreadable. Disconnect and connect again.");
  return std::optional<Credentials>(std::move(*parsed));
}

Status GoogleAccount::store_credentials(const Credentials& credentials) {
  // Room enough that the writer never moves the text, leaving a copy behind, before it is wiped.
  std::string text;
  text.reserve(16384);
  json::write_compact(text, credentials);
  // No text longer than an unsigned 32-bit length is passed to the store, and the text is still
  // wiped before this failure is reported.
  const bool too_large = text.size() > std::numeric_limits<uint32_t>::max();
  std::optional<int> error;
  if (!too_large) error = services_.secrets.write_secret(kCredentialTarget, kCredentialUser, text);
  wipe_string(text);
  if (too_large) return fail("The Google sign-in is too large to save.");
  if (error) {
    return fail("Could not save the Google sign-in to " + std::string(kKeyring) + " (error " +
                std::to_string(*error) + ").");
  }
  return {};
}

Status GoogleAccount::delete_stored_credentials() {
  if (const auto error = services_.secrets.delete_secret(kCredentialTarget, kCredentialUser)) {
    return fail("Could not remove the Google sign-in from " + std::string(kKeyring) + " (error " +
                std::to_string(*error) + ").");
  }
  return {};
}

Result<std::optional<Credentials>> GoogleAccount::load_credentials() {
  std::lock_guard lock(credentials_mutex_);
  // Only the unloaded state reads the store. A failed read returns before any state changes, so
  // the next call tries again; a found or missing entry is remembered.
  if (loaded_ == Loaded::unloaded) {
    // Held across the read, so concurrent first uses read the store once.
    auto stored = read_stored_credentials();
    if (!stored) return stored.failure();
    if (*stored) {
      credentials_ = std::move(**stored);
      loaded_ = Loaded::present;
    } else {
      loaded_ = Loaded::none;
    }
  }
  if (loaded_ == Loaded::none) return std::optional<Credentials>();
  // A copy of the cached sign-in goes out, so callers can keep it after the lock is released.
  return std::optional<Credentials>(credentials_);
}

void GoogleAccount::set_cached_credentials(std::optional<Credentials> credentials) {
  std::lock_guard lock(credentials_mutex_);
  if (credentials) {
    credentials_ = std::move(*credentials);
    loaded_ = Loaded::present;
  } else {
    credentials_ = {};
    loaded_ = Loaded::none;
  }
}

Result<SecretText> GoogleAccount::take_access_token(const json::Value& reply,
                                                    const Credentials& owner) {
  const json::Value* token =
      reply.kind() == json::Value::Kind::kObject ? reply.find("access_token") : nullptr;
  if (!token || token->kind() != json::Value::Kind::kString) {
    return fail("Google did not return an access token");
  }
  // An hour is assumed when expires_in is absent, is not an integer, or is an unsigned value
  // beyond int64. A negative signed value is kept and gives an expiry already past.
  int64_t lifetime = 3600;
  if (const json::Value* expires = reply.find("expires_in")) {
    if (expires->kind() == json::Value::Kind::kSigned) {
      lifetime = expires->as_signed();
    } else if (expires->kind() == json::Value::Kind::kUnsigned &&
               expires->as_unsigned() <=
                   static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      lifetime = static_cast<int64_t>(expires->as_unsigned());
    }
  }
  // Saturating: a lifetime that overflows in milliseconds means "far away" or "long past".
  int64_t expiry = 0;
  const int64_t now = services_.now_ms();
  // Example: now 1000 ms and expires_in 3599 give 3,599,000 + 1000 = 3,600,000 ms. On overflow, a
  // positive lifetime saturates to the latest instant and any other to the earliest.
  if (__builtin_mul_overflow(lifetime, int64_t{1000}, &expiry) ||
      __builtin_add_overflow(now, expiry, &expiry)) {
    expiry =
        lifetime > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  std::lock_guard lock(token_mutex_);
  token_ = SecretText(token->as_string());
  token_expiry_ = expiry;
  // The owner digest is stored with the token so cached_access_token can refuse it for any other
  // sign-in.
  token_owner_ = token_owner_key(owner);
  return *token_;
}

std::optional<SecretText> GoogleAccount::cached_access_token(const Credentials& owner,
                                                             int64_t now_ms) {
  std::lock_guard lock(token_mutex_);
  if (!token_ || token_owner_ != token_owner_key(owner)) return std::nullopt;
  // Saturating subtraction: an expiry near the lowest instant never counts as valid.
  if (token_expiry_ < std::numeric_limits<int64_t>::min() + 60000) return std::nullopt;
  // The token counts only while more than a minute remains: an expiry of 100,000 is returned at
  // now 39,999 but not at 40,000.
  if (token_expiry_ - 60000 > now_ms) return token_;
  return std::nullopt;
}

Result<SecretText> GoogleAccount::access_token_for(const Credentials& credentials) {
  if (auto cached = cached_access_token(credentials, services_.now_ms())) return *cached;
  auto reply = post_google_form(services_.http,
                                {{"client_id", credentials.client_id},
                                 {"client_secret", credentials.client_secret.view()},
                                 {"refresh_token", credentials.refresh_token.view()},
                                 {"grant_type", "refresh_token"}},
                                services_.endpoints.token);
  // The guard is declared before the early return, so it is in scope on both paths out.
  const WipeReplyOnExit wipe_reply(reply);
  if (!reply) return reply.failure();
  return take_access_token(*reply, credentials);
}

GoogleStatus GoogleAccount::read_google_status() {
  GoogleStatus status;
  status.supported = true;
  const auto loaded = load_credentials();
  // A failed or empty load gives a status with only supported set, the same as not connected.
  if (!loaded || !*loaded) return status;
  status.connected = true;
  status.account = (*loaded)->account;
  status.tasks = scope_grants_tasks((*loaded)->scope);
  return status;
}

Result<GoogleStatus> GoogleAccount::disconnect_google() {
  // The revocation's reply, success or failure, is ignored.
  if (const auto loaded = load_credentials(); loaded && *loaded) {
    // Revoked as a courtesy: offline or refused, the sign-in is forgotten all the same.
    (void)post_google_form(services_.http, {{"token", (*loaded)->refresh_token.view()}},
                           services_.endpoints.revocation);
  }
  {
    // The access token is dropped before the store is touched, so no later call reuses it whatever
    // the delete does.
    std::lock_guard lock(token_mutex_);
    token_.reset();
    token_owner_.clear();
  }
  if (const Status deleted = delete_stored_credentials(); !deleted) {
    // The token may be revoked already: the status must read the store again, not the cache.
    std::lock_guard lock(credentials_mutex_);
    loaded_ = Loaded::unloaded;
    credentials_ = {};
    return deleted.failure();
  }
  // The cache is set to none only after a successful delete, so read_google_status then reports
  // not connected without reading the store.
  set_cached_credentials(std::nullopt);
  return read_google_status();
}

}  // namespace tolvik
