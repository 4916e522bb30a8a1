// Away detection: while a focus session runs, how long keyboard and mouse have been untouched;
// one "Still focusing?" notice when that reaches the user's limit, and the away status for the
// page's banner.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "records/interface.hpp"
#include "runtime/app.hpp"

namespace tolvik {

class Notifier;

// The desktop's input clock: a millisecond tick count and the tick of the last keyboard or
// mouse input, both 32-bit counters that wrap.
struct InputTicks {
  std::uint32_t now = 0;
  std::uint32_t last_input = 0;
};

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // None where the desktop does not tell. `away_after` is the user's limit: a desktop that only
  // tells when input has stopped for a given time (a Wayland compositor) is asked for that one.
  virtual std::optional<InputTicks> sample(std::chrono::milliseconds away_after) = 0;
};

struct AwayStatus {
  std::optional<std::int64_t> session;
  bool away = false;
  std::uint32_t away_minutes = 0;
  // False where the desktop gives no idle time: nobody is ever found away there.
  bool idle_time = true;

  bool operator==(const AwayStatus&) const = default;
};

std::string serialize_away_status_json(const AwayStatus& status);

struct AwayTracker {
  std::optional<std::int64_t> session;
  std::int64_t last_sample_ms = 0;
  double idle_seconds = 0;
  double longest_idle_seconds = 0;
  bool away = false;
  bool returned = false;
  bool dismissed = false;
};

// Shared by the runtime thread and the commands; the two locks are never held together.
struct AwayState {
  // Set once, before the runtime thread starts.
  bool idle_time = true;
  std::mutex emitted_lock;
  std::optional<AwayStatus> last_emitted;
  std::mutex tracker_lock;
  AwayTracker tracker;
};

// One look on a pass of the runtime thread; samples the idle time at most every 30 seconds.
// Without an idle source or a notifier, sampling or notifying fails quietly.
void tick_away_detection(App& app, AwayState& state, IdleSource* idle, Notifier* notifier,
                         const Snapshot& snapshot, std::int64_t now_ms);

// The runtime thread's away step: the tick on this state with these desktop parts. Without an
// idle source the state's status says so.
std::function<void(const Snapshot&, std::int64_t now_ms)> away_tick(
    App& app, std::shared_ptr<AwayState> state, std::shared_ptr<IdleSource> idle,
    std::shared_ptr<Notifier> notifier);

AwayStatus read_away_status(AwayState& state);

// Dismisses the away status of this session, when it is the tracked one.
AwayStatus dismiss_away(App& app, AwayState& state, std::int64_t session);

// Sends "tolvik://away" when the status differs from the one sent last.
void emit_away_status(AwayState& state, App& app, const AwayStatus& status);

}  // namespace tolvik
