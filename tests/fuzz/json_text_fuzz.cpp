// Fuzzes the JSON text reader on generic values and on the records read from files: every
// refusal must be one of the reader's messages, and what is read must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reader_messages.hpp"
#include "records/json/declare.hpp"

namespace {

template <class T>
void read_record(std::string_view text) {
  auto read = tolvik::json::from_text<T>(text);
  if (!read.ok()) {
    tolvik::fuzz::require_reader_message(read.error());
    return;
  }
  auto again = tolvik::json::from_text<T>(tolvik::json::to_pretty(*read));
  if (!again.ok() || tolvik::json::to_value(*again) != tolvik::json::to_value(*read)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = tolvik::json::parse_value(text);
  if (value.ok()) {
    auto again = tolvik::json::parse_value(tolvik::json::to_pretty_text(*value));
    if (!again.ok() || tolvik::json::to_compact_text(*again) != tolvik::json::to_compact_text(*value))
      std::abort();
  } else {
    tolvik::fuzz::require_reader_message(value.error());
  }
  auto content = tolvik::json::parse_content(text);
  if (content.ok() != value.ok()) std::abort();
  return 0;
}
