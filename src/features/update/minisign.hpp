// Minisign signatures in the prehashed form (Ed25519 over BLAKE2b-512) checked against one key.
#pragma once

#include <sodium.h>

#include <array>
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

using MinisignDigest = std::array<unsigned char, crypto_generichash_BYTES_MAX>;

// A signature file whose trusted comment the key's global signature was found to cover.
struct MinisignSignature {
  std::array<unsigned char, crypto_sign_BYTES> signature{};  // over the file's digest
  std::string trusted_comment;
};

// Reads a signature file (untrusted comment, signature, trusted comment, global signature) made
// by `key` in the prehashed form, and checks its trusted comment.
Result<MinisignSignature> read_minisign_signature(const MinisignPublicKey& key,
                                                  std::string_view signature_file);

// The BLAKE2b-512 digest the prehashed form signs, taken piece by piece.
class MinisignHasher {
 public:
  MinisignHasher();
  void update(std::string_view piece);
  MinisignDigest finish();

 private:
  crypto_generichash_state state_{};
};

Status verify_minisign_digest(const MinisignPublicKey& key, const MinisignSignature& signature,
                              const MinisignDigest& digest);

}  // namespace tolvik
