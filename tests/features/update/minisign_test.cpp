/*
 * Tests minisign signature checks: the public key decoded from its base64 setting, the signature
 * file read for a given key, and a BLAKE2b digest streamed through MinisignHasher and verified.
 * Signatures come from a SigningKey made at test time, so each case is a genuine or a deliberately
 * altered signature. Every refusal has its own message, except tampered and truncated packages,
 * which share one.
 */
#include "features/update/minisign.hpp"

#include <gtest/gtest.h>

#include <string>

#include "features/update/signing.hpp"

namespace tolvik {
namespace {

using testing::SigningKey;
using testing::to_base64;

// The whole check as an install makes it: the signature file, then the digest of the package.
Status verify(const MinisignPublicKey& key, const std::string& signature_file,
              const std::string& package) {
  // Reading the signature file checks its form and key id first; the digest of the package is then
  // compared against it.
  const auto signature = read_minisign_signature(key, signature_file);
  if (!signature) return signature.failure();
  MinisignHasher hasher;
  // In uneven pieces, as a download arrives.
  for (std::size_t at = 0; at < package.size(); at += 1000) hasher.update(package.substr(at, 1000));
  return verify_minisign_digest(key, *signature, hasher.finish());
}

class Minisign : public ::testing::Test {
 protected:
  SigningKey signer;
  MinisignPublicKey key = decode_minisign_public_key(signer.public_key_setting()).value();
  // 4096 bytes of 'x' plus 12 characters make 4108 bytes, more than one hashing piece.
  std::string package = std::string(4096, 'x') + "tolvik 0.5.0";
  std::string comment = testing::release_comment("0.5.0");
};

TEST_F(Minisign, ConfiguredKeyIsTheBase64OfTheKeyFile) {
  // The key file is 39 characters of comment, 16 hex digits and a newline (56), then base64 of
  // 2+8+32 = 42 bytes as 56 characters and a newline (57). The 113 bytes encode to 38*4 = 152
  // characters.
  EXPECT_EQ(signer.public_key_setting().size(), 152u);
  const auto from_file = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(from_file);
  EXPECT_EQ(from_file->key, key.key);
  EXPECT_EQ(from_file->key_id, key.key_id);
}

TEST_F(Minisign, ReadsTheTrustedCommentOfAPrehashedSignature) {
  const auto signature = read_minisign_signature(key, signer.sign(package, comment));
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_EQ(signature->trusted_comment, comment);
  EXPECT_TRUE(verify(key, signer.sign(package, comment), package));
}

TEST_F(Minisign, RefusesWhatTheKeyDidNotSign) {
  const std::string good = signer.sign(package, comment);
  std::string tampered = package;
  tampered[100] = 'y';
  std::string truncated = package.substr(0, package.size() - 1);
  std::string forged_comment = good;
  // Replacing the 13 characters of "version:0.5.0" changes only the trusted comment, so the global
  // signature over signature-plus-comment no longer matches.
  forged_comment.replace(forged_comment.find("version:0.5.0"), 13, "version:0.9.0");
  std::string no_newline = good;
  no_newline.pop_back();  // a file without its last line break is still read

  struct Case {
    const char* name;
    std::string signature;
    std::string message;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"tampered package", good, tampered, "The update's signature does not match its contents."},
      {"truncated package", good, truncated, "The update's signature does not match its contents."},
      {"another key", SigningKey().sign(package, comment), package,
       "The update was signed with another key."},
      {"missing", "", package, "The update has no signature."},
      {"not base64", "untrusted comment: x\n!!!\ntrusted comment: y\nAAAA\n", package,
       "The update's signature is malformed."},
      {"three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1), package,
       "The update's signature is malformed."},
      {"changed trusted comment", forged_comment, package,
       "The update's trusted comment does not match its signature."},
      {"legacy form", signer.sign(package, comment, false), package,
       "The update's signature is in minisign's legacy form; only prehashed is accepted."},
      {"last line break missing", no_newline, package, nullptr},
  };
  for (const auto& row : cases) {
    const auto status = verify(key, row.signature, row.message);
    if (!row.error) {
      EXPECT_TRUE(status) << row.name;
    } else {
      ASSERT_FALSE(status) << row.name;
      EXPECT_EQ(status.error(), row.error) << row.name;
    }
  }
}

TEST_F(Minisign, RefusesMalformedKeys) {
  // Refused: empty text, text that is not base64, a file whose key line is too short, a file with
  // an extra first line, and the file itself without the outer base64 encoding.
  for (const std::string& text :
       {std::string(), std::string("not base64"), to_base64("untrusted comment: k\nAAAA\n"),
        to_base64("no comment line\n" + signer.public_key_file()), signer.public_key_file()})
    EXPECT_FALSE(decode_minisign_public_key(text)) << text;
}

}  // namespace
}  // namespace tolvik
