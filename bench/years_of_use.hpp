// The "years of use" data folder that the benchmarks read: a main habit log and 12 space logs
// of one day each per year, a focus ledger of 11 sessions a day, wake and bed times for every
// day and two conflict copies, written under the build directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/daily_log.hpp"
#include "records/focus_data.hpp"
#include "records/local_zone.hpp"
#include "store/data_store.hpp"

namespace tolvik::bench {

// 2016-01-01 00:00 UTC, the folder's first day.
inline constexpr std::int64_t kFirstDay = 1'451'606'400'000;

// "%Y-%m-%d" of the folder's day number `day`.
std::string day_text(int day);

void write_file(const Path& path, const std::string& text);

// An empty folder under the build directory: a real disk, not a memory file system.
Path bench_folder(const std::string& name);

FocusData focus_ledger(int days, int sessions_per_day);

// A habit log with every task done on each of the first `days` days.
DailyLogFile::Entries habit_log(int days, const std::vector<std::string>& tasks);

// Builds the folder for this many years and answers its path.
Path years_of_use(int years);

// A store connected to the folder as real data.
std::shared_ptr<DataStore> connected_store(const Path& folder, const LocalZone& zone);

}  // namespace tolvik::bench
