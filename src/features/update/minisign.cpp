/*
 * Parses minisign public keys and signature files with libsodium and checks prehashed signatures.
 * read_minisign_signature checks the file's layout and key id and verifies the global signature
 * over the trusted comment. The caller then hashes the downloaded bytes with MinisignHasher and
 * passes that digest, with the signature, to verify_minisign_digest. libsodium is initialised
 * through start_sodium by decode_base64 and by the hasher's constructor.
 */
#include "features/update/minisign.hpp"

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
  // "a\nb\n" gives ["a", "b"], while "a\n\nb" keeps the empty middle line; empty text gives no
  // lines, so the callers' line count checks refuse it.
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
  // Allows three bytes per four characters plus slack, so 56 characters allow 45 bytes; the
  // decoded length is then taken from `length`.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Comparing `end` with the text's end refuses input whose tail was left undecoded.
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
  // The key is 42 bytes: two algorithm bytes, then the 8-byte key id at offset 2, then the 32-byte
  // Ed25519 key at offset 10.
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

Result<MinisignSignature> read_minisign_signature(const MinisignPublicKey& key,
                                                  std::string_view signature_file) {
  if (signature_file.empty()) return fail("The update has no signature.");
  const auto lines = lines_of(signature_file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail(std::string(kMalformed));
  const auto signature = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  // The signature line holds 74 bytes: two algorithm bytes, the 8-byte key id, then the 64-byte
  // signature.
  if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail(std::string(kMalformed));
  // Both algorithm forms pass here, so a legacy signature made by another key is reported as the
  // other key rather than as legacy.
  if ((*signature)[0] != 'E' || ((*signature)[1] != 'D' && (*signature)[1] != 'd'))
    return fail(std::string(kMalformed));
  if (std::memcmp(key.key_id.data(), signature->data() + 2, key.key_id.size()) != 0)
    return fail("The update was signed with another key.");
  // The legacy form signs the whole file at once, which cannot be checked as it streams.
  if ((*signature)[1] != 'D')
    return fail("The update's signature is in minisign's legacy form; only prehashed is accepted.");

  MinisignSignature read;
  std::copy_n(signature->begin() + 10, crypto_sign_BYTES, read.signature.begin());
  read.trusted_comment = lines[2].substr(kTrusted.size());
  // The global signature binds the trusted comment to this signature.
  std::string covered(signature->begin() + 10, signature->end());
  covered += read.trusted_comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(covered.data()),
                                  covered.size(), key.key.data()) != 0)
    return fail("The update's trusted comment does not match its signature.");
  return read;
}

MinisignHasher::MinisignHasher() {
  start_sodium();
  // Unkeyed BLAKE2b with the largest output, 64 bytes, which is the size of MinisignDigest.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void MinisignHasher::update(std::string_view piece) {
  crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(piece.data()),
                            piece.size());
}

MinisignDigest MinisignHasher::finish() {
  MinisignDigest digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

Status verify_minisign_digest(const MinisignPublicKey& key, const MinisignSignature& signature,
                              const MinisignDigest& digest) {
  // The digest must come from a MinisignHasher fed exactly the file's bytes; `signature` is the
  // per-file one that read_minisign_signature extracted.
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                  key.key.data()) != 0)
    return fail("The update's signature does not match its contents.");
  return {};
}

}  // namespace tolvik
