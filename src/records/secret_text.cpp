/*
 * Zeroing through libsodium's sodium_memzero; wipe_string clears the full capacity, not just the
 * used length.
 */
#include "records/secret_text.hpp"

#include <sodium.h>

namespace tolvik {

void wipe_memory(void* data, std::size_t size) {
  sodium_memzero(data, size);
}

void wipe_string(std::string& text) {
  wipe_memory(text.data(), text.capacity());
  text.clear();
}

}  // namespace tolvik
