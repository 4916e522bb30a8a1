/*
 * Tracks how long input has been idle during the running focus session and reports it as an away
 * status. Each runtime pass calls tick_away_detection, which under tracker_lock samples the idle
 * source at most every 30 seconds, moves the tracker from present to away to returned, and takes a
 * status; the notice and the emit come after that lock is released. emit_away_status sends only a
 * status that differs from the last one sent, so ticks, reads and dismissals can all call it.
 */
#include "features/away/away.hpp"

#include <algorithm>
#include <cmath>

#include "records/features.hpp"
#include "runtime/runtime_loop.hpp"

namespace tolvik {
namespace {

constexpr std::int64_t kSampleEveryMs = 30'000;

std::uint32_t whole_minutes(double seconds) {
  const double minutes = std::floor(seconds / 60);
  if (std::isnan(minutes) || minutes <= 0) return 0;
  // Example: 659.9 seconds floor to 10 minutes; NaN or negative time gives 0, and anything past
  // the 32-bit range is held at its maximum.
  return minutes >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(minutes);
}

// Call with the tracker's lock held.
AwayStatus status_of(const AwayState& state) {
  const AwayTracker& tracker = state.tracker;
  AwayStatus status;
  // With no tracked session the status keeps its defaults: no session, not away, zero minutes. A
  // dismissed session still reports its minutes but not away.
  if (tracker.session) {
    status = {tracker.session, tracker.away && !tracker.dismissed,
              whole_minutes(tracker.longest_idle_seconds)};
  }
  status.idle_time = state.idle_time;
  return status;
}

}  // namespace

std::string serialize_away_status_json(const AwayStatus& status) {
  return std::string("{\"session\":") +
         (status.session ? std::to_string(*status.session) : std::string("null")) +
         ",\"away\":" + (status.away ? "true" : "false") +
         ",\"awayMinutes\":" + std::to_string(status.away_minutes) +
         (status.idle_time ? "}" : ",\"idleTime\":false}");
}

void tick_away_detection(App& app, AwayState& state, IdleSource* idle, Notifier* notifier,
                         const Snapshot& snapshot, std::int64_t now_ms) {
  const Features& features = snapshot.preferences.features;
  const TimerState* watched = nullptr;
  // Only a focus-type timer that has not reached its end is watched, and only while both feature
  // switches are on; otherwise a tracked session is dropped below.
  if (const auto& timer = snapshot.focus.state;
      timer && timer->type == "focus" && now_ms < timer->end &&
      feature_enabled(features, "awayDetection") && features.focus) {
    watched = &*timer;
  }

  AwayStatus status;
  std::optional<std::uint32_t> notify_minutes;
  {
    std::lock_guard lock(state.tracker_lock);
    AwayTracker& tracker = state.tracker;
    if (watched) {
      // A new session start replaces the whole tracker, and its zero last_sample_ms lets the first
      // sample run on this same pass.
      if (tracker.session != watched->start) tracker = AwayTracker{watched->start};
      if (now_ms - tracker.last_sample_ms >= kSampleEveryMs) {
        tracker.last_sample_ms = now_ms;
        const std::chrono::minutes limit_minutes(features.away_detection.idle_minutes);
        if (const auto ticks = idle ? idle->sample(limit_minutes) : std::nullopt) {
          // Unsigned subtraction: the tick count's wrap does no harm.
          const std::uint32_t idle_ms = ticks->now - ticks->last_input;
          const double session_age =
              std::max(static_cast<double>(now_ms - watched->start) / 1000, 0.0);
          // Capping at the session's age keeps idleness that began before the session from
          // counting against it.
          const double idle_seconds = std::min(idle_ms / 1000.0, session_age);
          const double limit = features.away_detection.idle_minutes * 60.0;
          // Example with a 10-minute limit (600 s): samples of 590, 620, 650, 20 and 700 seconds
          // give present, away with a "10 min" notice, longest 650, returned, and no further
          // change, because returned stays set until the tracker is replaced.
          if (tracker.away) {
            if (tracker.returned || idle_seconds < tracker.idle_seconds) {
              tracker.returned = true;
            } else {
              tracker.longest_idle_seconds = std::max(tracker.longest_idle_seconds, idle_seconds);
            }
            tracker.idle_seconds = idle_seconds;
          } else if (idle_seconds >= limit) {
            tracker.away = true;
            tracker.longest_idle_seconds = idle_seconds;
            tracker.idle_seconds = idle_seconds;
            notify_minutes = whole_minutes(idle_seconds);
          } else {
            tracker.idle_seconds = idle_seconds;
          }
        }
      }
    } else if (tracker.session) {
      tracker = AwayTracker{};
    }
    status = status_of(state);
  }
  // The notice comes at most once per session, on the sample that first crosses the limit.
  if (notify_minutes && notifier) {
    notifier->show("Still focusing?",
                   "You've been away " + std::to_string(*notify_minutes) + " min", "", {}, {});
  }
  // Called after tracker_lock is released, so the tracker and emitted locks are never held
  // together.
  emit_away_status(state, app, status);
}

std::function<void(const Snapshot&, std::int64_t now_ms)> away_tick(
    App& app, std::shared_ptr<AwayState> state, std::shared_ptr<IdleSource> idle,
    std::shared_ptr<Notifier> notifier) {
  // Set before the function is returned, so no tick sees it change; app is captured by reference
  // and must outlive the function.
  if (state) state->idle_time = idle != nullptr;
  return [&app, state = std::move(state), idle = std::move(idle), notifier = std::move(notifier)](
             const Snapshot& snapshot, std::int64_t now_ms) {
    tick_away_detection(app, *state, idle.get(), notifier.get(), snapshot, now_ms);
  };
}

AwayStatus read_away_status(AwayState& state) {
  std::lock_guard lock(state.tracker_lock);
  return status_of(state);
}

AwayStatus dismiss_away(App& app, AwayState& state, std::int64_t session) {
  AwayStatus status;
  {
    std::lock_guard lock(state.tracker_lock);
    // Another session number changes nothing, but the current status is still returned and
    // emitted.
    if (state.tracker.session == session) state.tracker.dismissed = true;
    status = status_of(state);
  }
  emit_away_status(state, app, status);
  return status;
}

void emit_away_status(AwayState& state, App& app, const AwayStatus& status) {
  std::lock_guard lock(state.emitted_lock);
  if (state.last_emitted == status) return;
  (void)app.emit("tolvik://away", serialize_away_status_json(status));
  state.last_emitted = status;
}

}  // namespace tolvik
