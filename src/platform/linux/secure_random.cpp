/*
 * Fills buffers from the kernel's getrandom and shapes the bytes into a 64-bit number or
 * lower-case hex text. Both functions go through fill, which throws if the kernel call fails for
 * any reason but an interrupt.
 */
#include "platform/linux/secure_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace tolvik::linux_desktop {
namespace {

void fill(unsigned char* out, size_t size) {
  while (size > 0) {
    // getrandom may return fewer bytes than asked, so the loop moves on by what arrived until the
    // buffer is full.
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No weaker source stands in: a guessable secret is worse than none.
      throw std::runtime_error("the system's random generator failed");
    }
    out += got;
    size -= static_cast<size_t>(got);
  }
}

}  // namespace

uint64_t secure_random_u64() {
  unsigned char bytes[8];
  fill(bytes, sizeof bytes);
  uint64_t value = 0;
  // The first byte becomes the most significant. For example, bytes 01 followed by seven zeros
  // give 0x0100000000000000.
  for (unsigned char byte : bytes) value = value << 8 | byte;
  return value;
}

std::string secure_random_hex(size_t bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  std::vector<unsigned char> raw(bytes);
  fill(raw.data(), raw.size());
  std::string text;
  text.reserve(bytes * 2);
  for (unsigned char byte : raw) {
    // The high nibble comes first, so byte 0xA7 becomes "a7". Asking for 0 bytes returns "".
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  }
  return text;
}

}  // namespace tolvik::linux_desktop
