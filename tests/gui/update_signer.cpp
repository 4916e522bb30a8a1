// Signs a file for the update window test with key pairs made now. Prints five lines: the
// public key as a build is configured with it, then the base64 of signature files of the file:
// as release 0.5.0 for linux-x86_64 by that key, the same by another key, as the older release
// 0.3.0, and as 0.5.0 for another platform.
#include <fstream>
#include <iostream>
#include <sstream>

#include "features/update/signing.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: update_signer FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  using tolvik::testing::release_comment;
  const tolvik::testing::SigningKey key;
  const tolvik::testing::SigningKey other;
  const auto line = [&bytes](const tolvik::testing::SigningKey& by, const std::string& comment) {
    return tolvik::testing::to_base64(by.sign(bytes.str(), comment)) + "\n";
  };
  std::cout << key.public_key_setting() << "\n"
            << line(key, release_comment("0.5.0")) << line(other, release_comment("0.5.0"))
            << line(key, release_comment("0.3.0"))
            << line(key, release_comment("0.5.0", "linux-aarch64"));
  return 0;
}
