// The browser sign-in: loopback redirect, PKCE (S256) and state, and the pages the browser gets.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "features/google/form_encoding.hpp"
#include "features/google/google_platform.hpp"
#include "records/result.hpp"

namespace tolvik {

// Every desktop client id of Google ends with this (27 bytes).
inline constexpr std::string_view kClientIdSuffix = ".apps.googleusercontent.com";
inline constexpr std::string_view kAccountSettingsHost = "myaccount.google.com";

Result<std::string> random_bytes(size_t count);
// base64url without padding (RFC 4648).
std::string base64url(std::string_view bytes);
// base64url of the SHA-256 digest of the verifier.
std::string pkce_challenge(std::string_view verifier);

std::string build_authorization_url(std::string_view authorization_endpoint,
                                    std::string_view client_id, std::string_view redirect_uri,
                                    std::string_view challenge, std::string_view state);

std::optional<std::string> find_query_value(const FormPairs& pairs, std::string_view name);

// Writes one complete HTML answer; write failures are ignored.
void send_reply_page(LoopbackConnection& connection, std::string_view message);

// How long one connection of the listener may take to send its whole request head.
inline constexpr std::chrono::milliseconds kRequestHeadLimit{5000};

// Serves the listener until a redirect with the expected state arrives or the time-out passes;
// no connection holds it longer than `head_limit`, nor past the time-out.
Result<std::string> wait_for_sign_in_reply(
    LoopbackListener& listener, std::string_view expected_state, std::chrono::milliseconds timeout,
    std::chrono::milliseconds head_limit = kRequestHeadLimit);

}  // namespace tolvik
