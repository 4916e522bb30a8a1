// The focus auto-cycle: a focus block that ran its full length is followed by a break, short or
// (after every few full blocks of the day) long, started as an ordinary change request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "records/focus_data.hpp"
#include "records/interface.hpp"
#include "records/result.hpp"
#include "store/data_store.hpp"

namespace tolvik {

// The longest time after a block's end at which its break is still started.
inline constexpr std::int64_t kAutoCycleWindowMs = 120'000;

// The session with the greatest key read as a signed decimal number (of equal numbers the one
// later in key order); none when no key reads.
std::optional<std::pair<std::int64_t, const FocusSession*>> latest_session(
    const FocusSessions& sessions);

// Full-length focus blocks on the date.
std::uint32_t count_focus_blocks(const FocusSessions& sessions, const std::string& date);

// Starts the break after a block that has just ended, judged on a snapshot the caller loaded.
// Answers the break's minutes when one was started.
Result<std::optional<std::uint32_t>> start_auto_cycle_break(DataStore& store,
                                                            const Snapshot& snapshot,
                                                            std::int64_t now_ms);

}  // namespace tolvik
