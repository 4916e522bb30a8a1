// Fuzzes the readers of the settings and spaces files: a refusal is a reader message or one of
// the checks' messages, and a document that passes writes, reads and checks back unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reader_messages.hpp"
#include "records/settings_json.hpp"
#include "records/spaces_json.hpp"

namespace {

constexpr std::array<std::string_view, 28> kCheckMessages{
    "Unknown settings schema version",
    "Unknown spaces file version",
    "Invalid calendar date",
    "Invalid task/title name",
    "End date precedes start date",
    "Invalid log ID",
    "Empty or duplicate tasks",
    "Invalid completion minimum",
    "Completion minimum exceeds task count",
    "Invalid focus threshold",
    "Minutes must be 1\u2013240",
    "Empty presets",
    "Invalid awake/sleep hours",
    "Invalid clock time",
    "Invalid sleep phases/average",
    "Invalid colour",
    "Invalid appearance",
    "At most 30 subtasks per task",
    "Duplicate subtasks",
    "Task and subtask together must be 120 characters or fewer",
    "At most 12 spaces",
    "Invalid space ID",
    "Duplicate space IDs",
    "Two spaces share a log ID",
    "At most 12 extra countdowns",
    "Invalid countdown ID",
    "Duplicate countdown IDs",
    "Invalid focus session key",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tolvik::fuzz::round_trip(text, tolvik::parse_settings_text, tolvik::write_settings_pretty,
                           kCheckMessages);
  tolvik::fuzz::round_trip(text, tolvik::parse_spaces_file_text, tolvik::write_spaces_file_pretty,
                           kCheckMessages);
  return 0;
}
