#include "features/update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tolvik {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kBadKey = "The update key of this build is malformed.";
constexpr std::string_view kMalformed = "The update's signature is malformed.";

// The lines of a small text file; a trailing line break (LF or CRLF) ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto at = text.find('\n');
    auto line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

void start_sodium() {
  // Safe to call from several threads; it only fails when no entropy source exists.
  if (sodium_init() < 0) std::abort();
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  start_sodium();
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return fail(std::string(kBadKey));
  const auto bytes = decode_base64(lines[1]);
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return fail(std::string(kBadKey));
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_file) {
  const auto text = decode_base64(base64_file);
  if (!text) return fail(std::string(kBadKey));
  return parse_minisign_public_key(*text);
}

Status verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                       std::span<const unsigned char> message) {
  if (signature_file.empty()) return fail("The update has no signature.");
  const auto lines = lines_of(signature_file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail(std::string(kMalformed));
  const auto signature = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail(std::string(kMalformed));
  const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  const bool plain = (*signature)[0] == 'E' && (*signature)[1] == 'd';
  if (!prehashed && !plain) return fail(std::string(kMalformed));
  if (std::memcmp(key.key_id.data(), signature->data() + 2, key.key_id.size()) != 0)
    return fail("The update was signed with another key.");

  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data()) + 10;
  bool good = false;
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    good = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data()) == 0;
  } else {
    good = crypto_sign_verify_detached(sig, message.data(), message.size(), key.key.data()) == 0;
  }
  if (!good) return fail("The update's signature does not match its contents.");

  // The global signature binds the trusted comment to this signature.
  const auto comment = lines[2].substr(kTrusted.size());
  std::vector<unsigned char> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return fail("The update's trusted comment does not match its signature.");
  return {};
}

}  // namespace tolvik
