// Random numbers for secrets (nonces, tokens) from the kernel's cryptographic generator.
#pragma once

#include <cstdint>
#include <string>

namespace tolvik::linux_desktop {

uint64_t secure_random_u64();
// `bytes` random bytes as lower-case hexadecimal text.
std::string secure_random_hex(size_t bytes);

}  // namespace tolvik::linux_desktop
