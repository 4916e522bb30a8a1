// Credentials: the stored Google sign-in and its JSON form (unknown keys are skipped).
#pragma once

#include <string>
#include <string_view>

#include "records/json/declare.hpp"
#include "records/result.hpp"

namespace tolvik {

struct Credentials {
  std::string client_id;
  std::string client_secret;
  std::string refresh_token;
  std::string account;
  std::string scope;

  bool operator==(const Credentials&) const = default;
};

// Reads the stored sign-in; no checks beyond its JSON form.
Result<Credentials> parse_credentials_text(std::string_view text);

}  // namespace tolvik

template <>
struct tolvik::json::Record<tolvik::Credentials> {
  static constexpr std::string_view name = "Credentials";
  // Written by other versions of the program too: what we do not know is left alone.
  static constexpr bool skip_unknown_keys = true;
  static constexpr auto fields = std::tuple{
      required("clientId", &Credentials::client_id),
      required("clientSecret", &Credentials::client_secret),
      required("refreshToken", &Credentials::refresh_token),
      required("account", &Credentials::account),
      defaulted("scope", &Credentials::scope),
  };
};
