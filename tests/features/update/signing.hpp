// A minisign key pair made at test time, and signature files written from the standard's layout.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tolvik::testing {

inline std::string to_base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

// The trusted comment a release is signed with.
inline std::string release_comment(std::string_view version,
                                   std::string_view platform = "linux-x86_64") {
  const std::string v(version), p(platform);
  return "file:tolvik-" + v + "-" + p + " version:" + v + " platform:" + p;
}

class SigningKey {
 public:
  SigningKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_.data(), secret_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The public key file: a comment line and base64 of "Ed", the key id and the key.
  std::string public_key_file() const {
    return "untrusted comment: minisign public key " + hex(key_id_) + "\n" +
           to_base64("Ed" + bytes(key_id_) + bytes(public_)) + "\n";
  }
  // The key as a build configures it: the whole file, base64-encoded.
  std::string public_key_setting() const { return to_base64(public_key_file()); }

  // A signature file over `message`: prehashed ("ED", BLAKE2b-512) or plain ("Ed").
  std::string sign(std::string_view message, std::string_view trusted_comment,
                   bool prehashed = true) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    if (prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), data, message.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), secret_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, data, message.size(), secret_.data());
    }
    const std::string covered = bytes(signature) + std::string(trusted_comment);
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(covered.data()), covered.size(),
                         secret_.data());
    return "untrusted comment: signature from minisign secret key\n" +
           to_base64((prehashed ? "ED" : "Ed") + bytes(key_id_) + bytes(signature)) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" + to_base64(bytes(global)) +
           "\n";
  }

 private:
  static std::string hex(const std::array<unsigned char, 8>& id) {
    std::string text(2 * id.size() + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), id.data(), id.size());
    text.pop_back();
    return text;
  }

  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& array) {
    return std::string(array.begin(), array.end());
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace tolvik::testing
