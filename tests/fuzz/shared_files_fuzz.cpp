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

void require_known_refusal(const std::string& message) {
  for (std::string_view known : kCheckMessages) {
    if (message == known) return;
  }
  tolvik::fuzz::require_reader_message(message);
}

template <class T, class Parse, class Write>
void round_trip(std::string_view text, Parse parse, Write write) {
  auto read = parse(text);
  if (!read.ok()) {
    require_known_refusal(read.error());
    return;
  }
  const std::string written = write(*read);
  auto again = parse(written);
  if (!again.ok() || !(*again == *read)) {
    std::fprintf(stderr, "did not read back: %s\n", written.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<tolvik::Settings>(text, tolvik::parse_settings_text, tolvik::write_settings_pretty);
  round_trip<tolvik::SpacesFile>(text, tolvik::parse_spaces_file_text,
                                 tolvik::write_spaces_file_pretty);
  return 0;
}
