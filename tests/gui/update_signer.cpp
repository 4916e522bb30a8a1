// Signs a file for the update window test with key pairs made now. Prints three lines: the
// public key as a build is configured with it, then the base64 of the file's signature by that
// key, then of a signature by another key.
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
  const tolvik::testing::SigningKey key;
  const tolvik::testing::SigningKey other;
  std::cout << key.public_key_setting() << "\n"
            << tolvik::testing::to_base64(key.sign(bytes.str())) << "\n"
            << tolvik::testing::to_base64(other.sign(bytes.str())) << "\n";
  return 0;
}
