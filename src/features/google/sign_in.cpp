/*
 * Runs the browser sign-in with Google and stores the resulting credentials. connect_google checks
 * the pasted id and secret, binds a loopback listener, draws a random verifier and state, and
 * opens the browser at an authorization URL carrying the verifier's S256 challenge.
 * wait_for_sign_in_reply then serves connections until the redirect with the matching state brings
 * a code. After the listener closes, the code, secret and verifier are posted to the token
 * endpoint. The reply's refresh token becomes stored Credentials, and only after that store
 * succeeds is a different earlier refresh token revoked.
 */
#include "features/google/sign_in.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <thread>

#include "features/google/google_account.hpp"
#include "features/google/google_reader.hpp"
#include "records/validate.hpp"

namespace tolvik {
namespace {

// Everything of the reply page that comes before the message. send_reply_page appends the message
// and "</p>". The static_assert pins the byte count, so any edit to this markup must update it.
constexpr std::string_view kReplyHead =
    "<!doctype html><meta charset=utf-8><title>Tolvik</title><body "
    "style=\"font:14px -apple-system,sans-serif;background:#0d1117;color:#fff;display:grid;"
    "place-items:center;height:90vh\"><p>";
static_assert(kReplyHead.size() == 182);

// A complete response with an empty body. It is written to any connection whose first line is not
// a GET of "/?…", and the wait then moves on to the next connection.
constexpr std::string_view kNotFound =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
static_assert(kNotFound.size() == 64);

constexpr std::string_view kOutOfDatePage =
    "This sign-in link is out of date. Return to Tolvik and try again.";

std::string make_missing_code_error() {
  return "Google did not send a sign-in code.";
}
std::string make_default_account_name() {
  return "Google account";
}

// Tests the six C-locale whitespace bytes directly, so the result depends neither on the locale
// nor on whether char is signed.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The first two words of the request line.
std::pair<std::string_view, std::string_view> first_words(std::string_view line) {
  // Each word skips leading whitespace, then runs to the next whitespace; a missing word comes
  // back empty. For "GET /?code=x HTTP/1.1" the pair is ("GET", "/?code=x").
  std::string_view words[2];
  size_t p = 0;
  for (auto& word : words) {
    while (p < line.size() && is_space(line[p])) ++p;
    const size_t start = p;
    while (p < line.size() && !is_space(line[p])) ++p;
    word = line.substr(start, p - start);
  }
  return {words[0], words[1]};
}

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTimedOut =
    "Sign-in timed out after 5 minutes. Try again when the browser is ready.";

// Reads until the head's first line ends, 8 KiB arrived, the peer closed or `until` came; what
// was read counts in every case. A client that trickles bytes cannot stretch it.
std::string read_request_head(LoopbackConnection& connection, Clock::time_point until) {
  std::string buffer;
  char chunk[4096];
  // Stops once a CRLF has arrived or the buffer has passed 8191 bytes. Because a whole chunk is
  // appended on the last pass, the buffer can reach 8191 + 4096 bytes.
  while (buffer.find("\r\n") == std::string::npos && buffer.size() <= 8191) {
    // The remaining time is recomputed before every read, so the total wait is bounded by `until`,
    // not each read separately. Rounding up lets 0.4 ms left still allow one 1 ms read.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    connection.set_blocking_with_timeout(left);
    const long read = connection.read_some(chunk, sizeof chunk);
    // A non-positive count ends the reading, and whatever arrived so far is still returned.
    if (read <= 0) break;
    buffer.append(chunk, static_cast<size_t>(read));
  }
  return buffer;
}

// Cuts at the first LF and drops one trailing CR, so CRLF and bare LF endings give the same line.
// Text with no LF is returned whole.
std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

// count is cast to int for RAND_bytes, so it must fit in an int. Any result other than 1 is a
// failure, and no partial bytes are returned.
Result<std::string> random_bytes(size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    return fail("Could not generate a random sign-in code");
  }
  return bytes;
}

// Feeds 8 bits at a time into an accumulator and emits 6-bit groups from the top. Bits shifted
// past 32 fall away harmlessly, because only the low bits are read.
std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 63];
    }
  }
  // Two or four leftover bits are zero-filled into one last character. So 16 bytes give 22
  // characters and 32 bytes give 43.
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 63];
  return out;
}

// SHA-256 yields 32 bytes, so the challenge comes out 43 characters long.
std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// access_type=offline together with prompt=consent asks Google to return a refresh token, which
// connect_google requires.
std::string build_authorization_url(std::string_view authorization_endpoint,
                                    std::string_view client_id, std::string_view redirect_uri,
                                    std::string_view challenge, std::string_view state) {
  const std::string scopes =
      std::string(kCalendarReadonlyScope) + " " + std::string(kTasksReadonlyScope);
  return std::string(authorization_endpoint) + "?" +
         std::string(encode_form({
                                     {"client_id", client_id},
                                     {"redirect_uri", redirect_uri},
                                     {"response_type", "code"},
                                     {"scope", scopes},
                                     {"code_challenge", challenge},
                                     {"code_challenge_method", "S256"},
                                     {"state", state},
                                     {"access_type", "offline"},
                                     {"prompt", "consent"},
                                 })
                         .view());
}

// Returns the first matching pair, so a repeated parameter yields its earliest value. A present
// but empty value still counts as found.
std::optional<std::string> find_query_value(const FormPairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

void send_reply_page(LoopbackConnection& connection, std::string_view message) {
  // Content-Length is the body's byte count, which matters for non-ASCII messages. Connection:
  // close stops the browser from reusing the socket.
  const std::string body = std::string(kReplyHead) + std::string(message) + "</p>";
  connection.write_all(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

Result<std::string> wait_for_sign_in_reply(LoopbackListener& listener,
                                           std::string_view expected_state,
                                           std::chrono::milliseconds timeout,
                                           std::chrono::milliseconds head_limit) {
  // A non-blocking accept lets the loop check the deadline. With nothing pending, it sleeps 150 ms
  // and polls again.
  if (const Status nonblocking = listener.set_nonblocking(); !nonblocking) {
    return fail("Could not listen for the sign-in reply: " + nonblocking.error());
  }
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (Clock::now() >= deadline) return fail(std::string(kTimedOut));
    LoopbackListener::Accepted accepted = listener.accept();
    if (accepted.would_block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      continue;
    }
    // An accept failure that is not a would-block ends the whole wait instead of being retried.
    if (!accepted.connection) return fail("The sign-in listener failed: " + accepted.error);

    LoopbackConnection& connection = *accepted.connection;
    // Each connection gets at most head_limit, and never runs past the overall deadline. A silent
    // connection therefore cannot hold this single-threaded loop.
    const std::string head =
        read_request_head(connection, std::min(Clock::now() + head_limit, deadline));
    // A head the deadline cut short is no reply: the wait is over.
    if (head.find("\r\n") == std::string::npos && Clock::now() >= deadline)
      return fail(std::string(kTimedOut));
    // Invalid UTF-8 is replaced rather than rejected, so any bytes still produce a line to test.
    const std::string line = first_line(utf8_with_replacement(head));
    const auto [method, target] = first_words(line);
    // Only "GET /?…" counts. Other paths, such as a favicon request, and other methods get a 404
    // while the wait continues.
    if (method != "GET" || target.size() < 2 || target.substr(0, 2) != "/?") {
      connection.write_all(kNotFound);
      continue;
    }

    const FormPairs query = decode_form(target.substr(2));
    const auto state = find_query_value(query, "state");
    // State is checked before error or code. A redirect left over from another attempt therefore
    // ends this wait with a mismatch.
    if (!state || *state != expected_state) {
      send_reply_page(connection, kOutOfDatePage);
      return fail("The sign-in reply did not match this request. Try connecting again.");
    }
    // An "error" parameter wins over a "code" sent in the same query.
    if (const auto error = find_query_value(query, "error")) {
      send_reply_page(connection, "Google was not connected. You can close this tab.");
      if (*error == "access_denied") {
        return fail("Google Calendar was not connected: access was declined.");
      }
      return fail("Google refused the sign-in: " + *error);
    }
    const auto code = find_query_value(query, "code");
    if (!code) {
      send_reply_page(connection, kOutOfDatePage);
      return fail(make_missing_code_error());
    }
    send_reply_page(connection, "Tolvik is connected to Google. You can close this tab.");
    return *code;
  }
}

Result<GoogleStatus> GoogleAccount::connect_google(std::string_view client_id_input,
                                                   std::string_view client_secret_input) {
  // Both inputs are trimmed of Unicode whitespace, so spaces or line breaks picked up when pasting
  // do not fail the checks.
  const std::string client_id(trim_unicode_whitespace(client_id_input));
  const SecretText client_secret(trim_unicode_whitespace(client_secret_input));
  // An id that is the suffix alone names no client.
  if (client_id.size() <= kClientIdSuffix.size() || !client_id.ends_with(kClientIdSuffix)) {
    return fail("That does not look like a Google OAuth client ID (it ends in " +
                std::string(kClientIdSuffix) + ").");
  }
  if (client_secret.empty()) return fail("Paste the client secret that came with the client ID.");

  // Declared outside the block so they outlive the listener, which is released before the token
  // exchange.
  std::string redirect_uri, verifier, code;
  {
    auto listener = services_.bind_loopback();
    if (!listener) return fail("Could not open a local port for the sign-in: " + listener.error());
    const auto port = (*listener)->port();
    if (!port) return port.failure();
    redirect_uri = "http://127.0.0.1:" + std::to_string(*port);

    // 32 random bytes give a 43-character verifier and 16 give a 22-character state.
    const auto verifier_bytes = random_bytes(32);
    if (!verifier_bytes) return verifier_bytes.failure();
    const auto state_bytes = random_bytes(16);
    if (!state_bytes) return state_bytes.failure();
    verifier = base64url(*verifier_bytes);
    const std::string state = base64url(*state_bytes);

    const std::string url = build_authorization_url(services_.endpoints.authorization, client_id,
                                                    redirect_uri, pkce_challenge(verifier), state);
    // Any nonzero result from open_url is a failure and is shown as a number.
    if (const int error = services_.browser.open_url(url); error != 0) {
      return fail("Could not open the browser (error " + std::to_string(error) + ").");
    }
    auto reply = wait_for_sign_in_reply(**listener, state, services_.sign_in_timeout);
    if (!reply) return reply.failure();
    code = std::move(*reply);
  }  // the listener closes here, on every way out

  // redirect_uri must match the one in the authorization URL exactly, which is why the same string
  // is reused here.
  auto exchanged = post_google_form(services_.http,
                                    {{"code", code},
                                     {"client_id", client_id},
                                     {"client_secret", client_secret.view()},
                                     {"redirect_uri", redirect_uri},
                                     {"grant_type", "authorization_code"},
                                     {"code_verifier", verifier}},
                                    services_.endpoints.token);
  // Declared straight after the post, so every later return, success or failure, wipes the token
  // reply's strings.
  const WipeReplyOnExit wipe_exchanged(exchanged);
  if (!exchanged) return exchanged.failure();
  const json::Value& reply = *exchanged;
  // A reply that is not an object, or that lacks a string refresh_token, gets the same advice to
  // remove access and reconnect.
  const bool is_object = reply.kind() == json::Value::Kind::kObject;
  const json::Value* refresh = is_object ? reply.find("refresh_token") : nullptr;
  if (!refresh || refresh->kind() != json::Value::Kind::kString) {
    return fail("Google did not grant offline access. Remove Tolvik at " +
                std::string(kAccountSettingsHost) +
                " \u2192 Security \u2192 Third-party access, then connect again.");
  }
  // reply is known to be an object here. A missing or non-string scope is recorded as the calendar
  // read-only scope alone.
  const json::Value* scope = reply.find("scope");
  Credentials credentials{client_id,
                          client_secret,
                          SecretText(refresh->as_string()),
                          {},
                          scope && scope->kind() == json::Value::Kind::kString
                              ? scope->as_string()
                              : std::string(kCalendarReadonlyScope)};

  const auto token = take_access_token(reply, credentials);
  if (!token) return token.failure();
  const auto calendars = list_google_calendars(services_.http, services_.endpoints, token->view());
  if (!calendars) return calendars.failure();
  // The account is named by the id of the first calendar marked primary, or by a generic name if
  // none is.
  credentials.account = make_default_account_name();
  for (const GoogleCalendarEntry& entry : *calendars) {
    if (entry.primary) {
      credentials.account = entry.id;
      break;
    }
  }

  // The sign-in being replaced, so its refresh token can be revoked once the new one is safe.
  const auto previous = load_credentials();
  // Stored before revoking, so a failed store leaves the earlier sign-in saved and still valid.
  if (const Status stored = store_credentials(credentials); !stored) return stored.failure();
  set_cached_credentials(credentials);
  // Revokes only when an earlier sign-in existed with a different refresh token. The revocation's
  // result is discarded, so a failed revoke does not undo the new sign-in.
  if (previous && *previous && (*previous)->refresh_token != credentials.refresh_token) {
    (void)post_google_form(services_.http, {{"token", (*previous)->refresh_token.view()}},
                           services_.endpoints.revocation);
  }
  return read_google_status();
}

}  // namespace tolvik
