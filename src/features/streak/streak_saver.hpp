// The streak saver: one notice before bed when the main list's streak would end tonight, and the
// streak rule it shares with the habits view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "features/nudges/nudge.hpp"
#include "records/daily_log.hpp"
#include "records/interface.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

// The entries of the date that name a task exactly; an entry given twice counts twice,
// subtask entries and archived tasks not at all.
std::size_t count_done_tasks(const DailyLogFile::Entries& log,
                             const std::vector<std::string>& tasks, std::string_view date);

// The run of qualifying days (at least `dayCompleteMin` done) that ends on the list's last
// counted day up to `today`; an unfinished today does not break it. None when the start date
// does not read.
std::optional<std::uint64_t> current_streak(const DailyLogFile::Entries& log,
                                            const HabitSettings& habits, date::local_days today);

// At most one notice, `minutesBeforeBed` before tonight's bed target.
std::vector<Nudge> schedule_streak_saver(const Snapshot& snapshot, std::int64_t now_ms,
                                         const LocalZone& zone);

}  // namespace tolvik
