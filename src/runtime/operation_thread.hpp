// The operation thread of the tray and the global shortcut: one change request applied as a job
// of its own, after the focus feature and no-phone checks, then announced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "records/interface.hpp"
#include "records/local_zone.hpp"
#include "records/operation.hpp"
#include "runtime/app.hpp"

namespace tolvik {

struct Backend;

// Desktop notifications, managed by the desktop layer where a notification service exists.
struct DesktopNotices {
  std::function<void(const std::string& title, const std::string& body)> show;
};

// A focus start within the no-phone time before bedtime.
bool is_focus_start_near_bedtime(const Snapshot& snapshot, const Operation& operation,
                                 std::int64_t now_ms, const LocalZone& zone);

// Runs apply_tray_operation on the application's jobs, which the exit waits for.
void spawn_operation_thread(App& app, Operation operation);

// Runs an action of the tray or the shortcut on the application's jobs, named for the exit's log.
void spawn_action(App& app, std::string name, std::function<void()> action);

void apply_tray_operation(App& app, Operation operation);

// Applies a change request now, keeps its outcome as the "mutation" runtime issue (a failure is
// also told to the page), then announces the change.
void apply_and_announce(App& app, const Backend& backend, Operation operation);

}  // namespace tolvik
