// Fuzzes the readers of the focus timer, sleep, habit log and preferences files: a refusal is a
// reader message or one of the checks' messages, and a document that passes writes, reads and
// checks back unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reader_messages.hpp"
#include "records/daily_log_json.hpp"
#include "records/focus_data_json.hpp"
#include "records/preferences_json.hpp"
#include "records/sleep_data_json.hpp"

namespace {

// Messages the record checks give after the JSON reader accepts the text; a refusal must equal one
// of these exactly. The array's size is fixed at 37, so adding an entry means raising it.
constexpr std::array<std::string_view, 37> kCheckMessages{
    "data did not match any variant of untagged enum DailyLogFile",
    "Invalid calendar date",
    "Invalid task/title name",
    "Invalid timer type",
    "Minutes must be 1\u2013240",
    "Invalid timer timestamps/duration",
    "Timestamp outside supported range",
    "Invalid session key",
    "Session key out of range",
    "Invalid session timestamps/duration",
    "Invalid session timestamp",
    "Session date disagrees with end timestamp",
    "Invalid session credit/type",
    "Baseline without a session ledger disagrees with legacy days; manual recovery needed",
    "Focus total overflow",
    "Focus days contain untracked minutes; preserve/recover the legacy baseline before editing",
    "Invalid minutes of day",
    "Invalid plan minutes",
    "Choose a data folder",
    "Radar: at most 100 calendars",
    "Radar: at most 100 reminder lists",
    "Radar: at most 100 keywords",
    "Radar: days ahead must be 1\u2013365",
    "Radar: overdue days back must be 0\u201390",
    "Radar: alert time must be HH:MM",
    "Hourly chime: quiet hours must be HH:MM",
    "Check-ins: times must be HH:MM or empty",
    "Streak saver: minutes before bed must be 0\u2013720",
    "Auto-cycle: long break every must be 2\u201312",
    "Shortcut names can be at most 120 characters",
    "Away detection: idle minutes must be 1\u201360",
    "Movement nudges: interval must be 10\u2013240 minutes",
    "Movement nudges: active hours must be HH:MM",
    "At most 12 extra countdowns",
    "Invalid countdown ID",
    "Duplicate countdown IDs",
    "End date precedes start date",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  // The zone is looked up once per process and reused on every run. The focus reader needs it to
  // check session dates against their end instants.
  static const auto kZone = named_zone("Europe/Berlin");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Each reader gets the same bytes. A refusal must be known; a record that reads must write and
  // read back equal.
  fuzz::round_trip(
      text, [](std::string_view t) { return parse_focus_data_text(t, **kZone); },
      write_focus_data_pretty, kCheckMessages);
  fuzz::round_trip(text, parse_sleep_data_text, write_sleep_data_pretty, kCheckMessages);
  fuzz::round_trip(text, parse_preferences_text, write_preferences_pretty, kCheckMessages);
  // Only the map form is ever written: a list-form log has nothing to write back.
  fuzz::round_trip(
      text, parse_daily_log_text,
      [&](const DailyLogFile& log) {
        // A list-form log returns the input text itself, so reading it again must give the same
        // list.
        return log.is_list() ? std::string(text)
                             : write_daily_log_pretty(std::get<DailyLogFile::Entries>(log.form));
      },
      kCheckMessages);
  // Failures abort the process, so the return value is always 0.
  return 0;
}
