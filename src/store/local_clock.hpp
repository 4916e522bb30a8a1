// The store's clock read as local wall-clock time, for stamps in folder names and local dates.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <date/date.h>

#include "records/local_zone.hpp"

namespace tolvik {

// The local wall-clock time of an instant in milliseconds.
date::local_time<std::chrono::milliseconds> local_time_of(const LocalZone& zone,
                                                          std::int64_t instant_ms);

// "%Y%m%d-%H%M%S": the stamp of a sample-data folder.
std::string format_folder_stamp(const LocalZone& zone, std::int64_t instant_ms);

// "%Y%m%dT%H%M%S" and the milliseconds: the stamp of a backup folder.
std::string format_backup_stamp(const LocalZone& zone, std::int64_t instant_ms);

// The local calendar day of an instant.
date::local_days local_day_of(const LocalZone& zone, std::int64_t instant_ms);

// "%Y-%m-%d": the local date.
std::string format_local_date(const LocalZone& zone, std::int64_t instant_ms);

}  // namespace tolvik
