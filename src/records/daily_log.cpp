/*
 * Validates a habit log, stopping at the first failure: in the list form every date, and in the
 * map form each date followed by its entries.
 */
#include "records/daily_log.hpp"

#include "records/validate.hpp"

namespace tolvik {

Status validate_daily_log(DailyLogFile& log) {
  if (auto* dates = std::get_if<DailyLogFile::Dates>(&log.form)) {
    for (const std::string& date : *dates) {
      if (Status s = validate_date(date); !s) return s;
    }
    return {};
  }
  for (auto& [date, entries] : std::get<DailyLogFile::Entries>(log.form)) {
    if (Status s = validate_date(date); !s) return s;
    if (Status s = validate_names(entries); !s) return s;
  }
  return {};
}

}  // namespace tolvik
