// Fuzzes the JSON text reader on generic values and on the records read from files: every
// refusal must be one of the reader's messages, and what is read must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reader_messages.hpp"
#include "records/daily_log_json.hpp"
#include "records/focus_data_json.hpp"
#include "records/json/declare.hpp"
#include "records/preferences_json.hpp"
#include "records/settings_json.hpp"
#include "records/sleep_data_json.hpp"
#include "records/spaces_json.hpp"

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

// The habit log is buffered first: besides the reader's messages it has its own, and its check's.
void read_daily_log(std::string_view text) {
  auto read = tolvik::parse_daily_log_text(text);
  if (read.ok()) return;
  const std::string& message = read.error();
  if (message == "data did not match any variant of untagged enum DailyLogFile" ||
      message == "Invalid calendar date" || message == "Invalid task/title name")
    return;
  tolvik::fuzz::require_reader_message(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = tolvik::json::parse_value(text);
  if (value.ok()) {
    auto again = tolvik::json::parse_value(tolvik::json::to_pretty_text(*value));
    if (!again.ok() ||
        tolvik::json::to_compact_text(*again) != tolvik::json::to_compact_text(*value))
      std::abort();
  } else {
    tolvik::fuzz::require_reader_message(value.error());
  }
  auto content = tolvik::json::parse_content(text);
  if (content.ok() != value.ok()) std::abort();
  read_record<tolvik::Settings>(text);
  read_record<tolvik::SpacesFile>(text);
  read_record<tolvik::FocusData>(text);
  read_record<tolvik::SleepData>(text);
  read_record<tolvik::Preferences>(text);
  read_daily_log(text);
  return 0;
}
