// The tray's menu and title, both derived from the snapshot: the menu's items with their ids,
// the key that says when the menu must be rebuilt, and every title text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/focus_data.hpp"
#include "records/interface.hpp"
#include "records/local_zone.hpp"
#include "runtime/app.hpp"

namespace tolvik {

// The radar's next-deadline text for the snapshot at this moment; the radar supplies it. An
// empty function reads "Tolvik".
using NextDeadlineText = std::function<std::string(const Snapshot& snapshot, std::int64_t now_ms)>;

// Compact JSON of what the menu shows; empty when a part cannot be written.
std::string tray_menu_key(const Snapshot& snapshot, const std::string& today);

TrayMenu build_tray_menu(const Snapshot& snapshot, const std::string& today);

std::string tray_title_text(const Snapshot& snapshot, std::int64_t now_ms, const LocalZone& zone,
                            const NextDeadlineText& next_deadline);

// "Focus 24:05", "Break 0:09"; a partial second counts whole, never below zero.
std::string format_timer_countdown(const TimerState& timer, std::int64_t now_ms);

std::string format_bedtime_status(const Snapshot& snapshot, std::int64_t now_ms,
                                  const LocalZone& zone);

// "1 task", else "{} tasks".
std::string format_task_count(std::size_t count);

// Whether today's entry list holds the task name itself (a subtask entry does not count).
bool is_task_done_today(const Snapshot& snapshot, const std::string& today,
                        const std::string& task);

}  // namespace tolvik
