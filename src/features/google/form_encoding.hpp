// Form encoding and decoding (application/x-www-form-urlencoded as browsers do it) and the
// encoding of identifiers put into URL paths.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/secret_text.hpp"

namespace tolvik {

using FormPairs = std::vector<std::pair<std::string, std::string>>;
// Pairs to send, seen where they live: a secret among them is not copied.
using FormFields = std::vector<std::pair<std::string_view, std::string_view>>;

// Letters, digits and "*-._" stay, a space becomes "+", every other byte "%XX".
std::string form_encode(std::string_view text);
// name=value pairs joined by "&", in the order given; secret, as the values may be.
SecretText encode_form(const FormFields& pairs);
// A path segment: letters, digits and "-._~" stay, every other byte "%XX" (a space "%20").
std::string path_encode(std::string_view text);

// Splits at "&" and the first "=", reads "+" as a space, decodes escapes and replaces invalid
// UTF-8 with U+FFFD.
FormPairs decode_form(std::string_view query);
// Invalid UTF-8 sequences replaced with U+FFFD.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace tolvik
