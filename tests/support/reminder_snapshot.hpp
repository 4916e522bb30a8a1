// Small snapshots for the reminder planners: every reminder feature off unless a test turns it
// on, the day's sleep targets at 07:00 and 23:00 local, and notices written out as one line.
#pragma once

#include <string>
#include <vector>

#include "features/nudges/nudge.hpp"
#include "records/interface.hpp"

namespace tolvik::testing {

inline void reminders_off(Features& f) {
  f.radar.enabled = false;
  f.hourly_chime.enabled = false;
  f.check_ins.enabled = false;
  f.streak_saver.enabled = false;
  f.movement_nudges.enabled = false;
}

inline Snapshot reminder_snapshot() {
  Snapshot s;
  reminders_off(s.preferences.features);
  s.settings.sleep.target_wake = "07:00";
  s.settings.sleep.awake_hours = 16.0;
  s.settings.habits.start_date = "2026-01-01";
  s.settings.habits.tasks = {"A", "B", "C"};
  return s;
}

// "id | title | body | detail"; the detail only for feature notices.
inline std::string line(const Nudge& n) {
  std::string out = n.id + " | " + n.title + " | " + n.body;
  if (const auto* feature = n.source.feature()) out += " | " + feature->detail;
  return out;
}

inline std::vector<std::string> ids(const std::vector<Nudge>& nudges) {
  std::vector<std::string> out;
  for (const Nudge& n : nudges) out.push_back(n.id);
  return out;
}

}  // namespace tolvik::testing
