// Change requests: the frame every kind passes through (a fresh scan, the settling of an expired
// timer, the change on a working copy, validation, the files to write, one commit) and the
// kinds of the timer, the sleep times, the settings and the starter data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "records/interface.hpp"
#include "records/operation.hpp"
#include "store/scan.hpp"

namespace tolvik {

inline constexpr std::string_view kFixDataErrors =
    "Fix data errors before writing; original files have been preserved";
inline constexpr std::string_view kResetMessage =
    "Cleared. The old files are kept in a sample-data folder.";

// One request in flight: the scanned folder it changes, the documents as scanned, the texts
// a kind queued itself, and the extras of the answer.
struct Mutation {
  LoadedFolder working;
  Settings settings_before;
  FocusData focus_before;
  SleepData sleep_before;
  SpacesFile spaces_before;
  DailyLog log_before;
  std::map<std::string, DailyLog> space_logs_before;
  WriteSet writes;
  std::uint32_t settle_credit = 0;
  std::optional<std::uint32_t> credited_minutes;
  std::optional<std::string> message;
};

// Applies one change request with the store's clock.
Result<MutationResult> apply_operation_now(DataStore& store, Operation operation);
// Applies one change request; every rule that needs the time uses `now_ms`.
Result<MutationResult> apply_operation(DataStore& store, Operation operation, std::int64_t now_ms);

// The steps of the frame between the scan and the commit, for callers that time them.
// Refuses a folder with problems and takes the before-copies.
Result<Mutation> begin_mutation(LoadedFolder folder);
// Settles an expired timer, then applies the kind (any but reset_starter).
Status apply_kind(Mutation& mutation, Operation& operation, std::int64_t now_ms,
                  const LocalZone& zone);
// The record rules of every working document, in their fixed order.
Status validate_working_copy(Mutation& mutation, const LocalZone& zone);
// Threshold ticks into the main log, then every changed document's text into the write set.
void finish_write_set(Mutation& mutation);

// "main" names the main space, as an absent id does.
std::optional<std::string> normalize_space_id(std::optional<std::string> space);

// Whether a space's log may be written: it has dates, or its file exists already.
bool has_daily_log_file(const FileTexts& texts, std::string_view log_id, std::size_t dates);

}  // namespace tolvik
