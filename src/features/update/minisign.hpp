// Minisign signatures (Ed25519, plain or BLAKE2b-prehashed) checked against one public key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace tolvik {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Standard base64 with padding; none when `text` is not entirely such.
std::optional<std::string> decode_base64(std::string_view text);

// The two-line public key file: an "untrusted comment:" line and the base64 key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
// The key as configured: the base64 text of the whole public key file.
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_file);

// Checks a signature file (its text: untrusted comment, signature, trusted comment, global
// signature) over `message`; the trusted comment is covered by the global signature.
Status verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                       std::span<const unsigned char> message);

}  // namespace tolvik
