// Fuzzes what the Google code reads from outside. The whole input as the browser's redirect query:
// what the form decoder reads is valid UTF-8 and survives encoding and decoding again unchanged.
// The first two bytes as a status and the rest as the body of an answer: a success keeps the
// body's JSON, any other status is refused with one of the two refusal texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "features/google/form_encoding.hpp"
#include "features/google/google_requests.hpp"
#include "records/json/value.hpp"

namespace {

void read_redirect_query(std::string_view query) {
  const tolvik::FormPairs pairs = tolvik::decode_form(query);
  for (const auto& [name, value] : pairs) {
    if (tolvik::utf8_with_replacement(name) != name) std::abort();
    if (tolvik::utf8_with_replacement(value) != value) std::abort();
  }
  const tolvik::FormFields fields(pairs.begin(), pairs.end());
  if (tolvik::decode_form(tolvik::encode_form(fields).view()) != pairs) std::abort();
}

void read_answer(int status, std::string_view body) {
  const auto read = tolvik::read_google_reply(status, body);
  if (status >= 200 && status <= 299) {
    if (!read.ok()) std::abort();
    const auto parsed = tolvik::json::parse_value(body);
    if (parsed.ok() && *parsed != *read) std::abort();
    return;
  }
  if (read.ok()) std::abort();
  const std::string refused = "Google refused the request (" + std::to_string(status) + " ";
  if (read.error().rfind(refused, 0) != 0 &&
      read.error() !=
          "Google sign-in has expired or was revoked. Connect Google Calendar again in Settings.") {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  read_redirect_query(input);
  if (size >= 2) read_answer(100 + (data[0] << 8 | data[1]) % 500, input.substr(2));
  return 0;
}
