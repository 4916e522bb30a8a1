// Nudge: one planned reminder notification (what to show, when, and who planned it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tolvik {

// Who planned a notice. Only feature notices are re-checked by planning again.
struct NudgeSource {
  // The end of a focus or break phase.
  struct FocusTimer {
    bool operator==(const FocusTimer&) const = default;
  };
  // A bedtime-routine notice.
  struct Bedtime {
    bool operator==(const Bedtime&) const = default;
  };
  // Planned by a feature; the detail is the feature's own (a sound choice, a kind, a date).
  struct Feature {
    std::string detail;
    bool operator==(const Feature&) const = default;
  };

  std::variant<FocusTimer, Bedtime, Feature> value;

  const Feature* feature() const { return std::get_if<Feature>(&value); }
  bool operator==(const NudgeSource&) const = default;
};

inline constexpr std::string_view kHourlyChimeKey = "hourlyChime";
inline constexpr std::string_view kCheckInsKey = "checkIns";
inline constexpr std::string_view kStreakSaverKey = "streakSaver";
inline constexpr std::string_view kMovementNudgesKey = "movementNudges";
inline constexpr std::string_view kRadarKey = "radar";

struct Nudge {
  // Shown at most once per process; the re-check compares it byte for byte.
  std::string id;
  std::string title;
  std::string body;
  NudgeSource source;
  // The feature key that planned it; empty for the runtime's own timer and bedtime notices.
  std::string feature;
  // Due instant, milliseconds since the Unix epoch.
  std::int64_t at = 0;

  bool operator==(const Nudge&) const = default;
};

}  // namespace tolvik
