// SHA-256 of a byte string, for recognising a file's exact content again later.
#pragma once

#include <string>
#include <string_view>

namespace tolvik {

// The digest as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace tolvik
