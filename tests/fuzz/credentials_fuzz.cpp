// Fuzzes the stored sign-in reader: every refusal must be one of the reader's messages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader_messages.hpp"
#include "records/credentials.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = tolvik::parse_credentials_text(text);
  if (!read.ok()) tolvik::fuzz::require_reader_message(read.error());
  return 0;
}
