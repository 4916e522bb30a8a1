/*
 * Parses stored sign-in JSON text into Credentials through its Record description.
 */
#include "records/credentials.hpp"

namespace tolvik {

Result<Credentials> parse_credentials_text(std::string_view text) {
  return json::from_text<Credentials>(text);
}

}  // namespace tolvik
