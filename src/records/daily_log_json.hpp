// JSON forms of a habit log: the text reader of both forms and the writers of the map form.
#pragma once

#include <string>
#include <string_view>

#include "records/daily_log.hpp"
#include "records/json/declare.hpp"

namespace tolvik {

// Reads "daily-log-{}.json" in whichever form it holds and checks it with `validate_daily_log`.
Result<DailyLogFile> parse_daily_log_text(std::string_view text);

// Logs are only ever written in the map form.
std::string write_daily_log_pretty(const DailyLogFile::Entries& entries);
json::Value serialize_daily_log_value(const DailyLogFile::Entries& entries);

}  // namespace tolvik
