// Conflict copies left by sync clients: discarding one, or merging it into its managed file
// where nothing can be lost or counted twice.
#pragma once

#include <string>
#include <string_view>

#include "records/interface.hpp"
#include "records/result.hpp"
#include "records/sleep_data.hpp"
#include "store/data_store.hpp"

namespace tolvik {

inline constexpr std::string_view kMerge = "merge";
inline constexpr std::string_view kDiscard = "discard";

// Discards or merges the copy listed under `file`, removing it only when nobody changed it
// meanwhile; answers the fresh snapshot.
Result<Snapshot> resolve_conflict_copy(DataStore& store, std::string_view file,
                                       std::string_view action);

// Inserts the source's dates into the target; the same date with another minute is refused
// (dates before it stay inserted).
Status merge_sleep_values(MinutesByDate& target, MinutesByDate source);

}  // namespace tolvik
