// Credentials: the stored Google sign-in and its JSON form (unknown keys are skipped).
#pragma once

#include <string>
#include <string_view>

#include "records/json/declare.hpp"
#include "records/result.hpp"
#include "records/secret_text.hpp"

namespace tolvik {

struct Credentials {
  std::string client_id;
  SecretText client_secret;
  SecretText refresh_token;
  std::string account;
  std::string scope;

  bool operator==(const Credentials&) const = default;
};

// Reads the stored sign-in; no checks beyond its JSON form.
Result<Credentials> parse_credentials_text(std::string_view text);

}  // namespace tolvik

// Secrets are read and written like texts; the reader's own copy is wiped at once.
template <>
struct tolvik::json::Codec<tolvik::SecretText> {
  static bool read(TextReader& r, SecretText& out) {
    std::string text;
    const bool read = Codec<std::string>::read(r, text);
    out = SecretText(text);
    wipe_string(text);
    return read;
  }
  static bool read(TreeReader& r, const Value& v, SecretText& out) {
    if (v.kind() != Value::Kind::kString) return r.fail(invalid_type(describe(v), "a string"));
    out = SecretText(v.as_string());
    return true;
  }
  static void write(Writer& w, const SecretText& v) { w.string(v.view()); }
  static Value to_value(const SecretText& v) { return Value(v.view()); }
};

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
