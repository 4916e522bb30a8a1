/*
 * Builds the default feature settings and checks a Features record section by section: radar lists
 * and ranges, reminder times and ranges, focus helpers, then extra countdowns, returning the first
 * failure met. feature_enabled maps a feature key to whether that feature is on, and for some keys
 * this depends on more than one switch.
 */
#include "records/features.hpp"

#include "records/validate.hpp"

namespace tolvik {
namespace {

// Each of the radar's three name lists is capped separately, not in total.
constexpr std::size_t kMaxRadarNames = 100;
constexpr std::size_t kMaxShortcutUnits = 120;

// The count comes first: an overlong list fails before any name is looked at.
Status validate_name_list(std::vector<std::string>& names, std::string_view too_many) {
  if (Status s = ensure(names.size() <= kMaxRadarNames, too_many); !s) return s;
  return validate_names(names);
}

Status validate_radar(RadarConfig& radar) {
  if (Status s = validate_name_list(radar.calendars, "Radar: at most 100 calendars"); !s) return s;
  if (Status s = validate_name_list(radar.reminder_lists, "Radar: at most 100 reminder lists"); !s)
    return s;
  if (Status s = validate_name_list(radar.keywords, "Radar: at most 100 keywords"); !s) return s;
  if (Status s = validate_range(radar.days_ahead, 1, 365, "Radar: days ahead must be 1\u2013365");
      !s)
    return s;
  if (Status s = validate_range(radar.overdue_days_back, 0, 90,
                                "Radar: overdue days back must be 0\u201390");
      !s)
    return s;
  return validate_alert_time(radar.alert_time);
}

// Quiet hours must both be clock times, while check-in times may also be left empty.
Status validate_reminders(const Features& f) {
  if (Status s = ensure(
          is_clock_time(f.hourly_chime.quiet_start) && is_clock_time(f.hourly_chime.quiet_end),
          "Hourly chime: quiet hours must be HH:MM");
      !s)
    return s;
  const auto empty_or_clock = [](const std::string& t) { return t.empty() || is_clock_time(t); };
  if (Status s = ensure(
          empty_or_clock(f.check_ins.morning_time) && empty_or_clock(f.check_ins.evening_time),
          "Check-ins: times must be HH:MM or empty");
      !s)
    return s;
  if (Status s = validate_range(f.streak_saver.minutes_before_bed, 0, 720,
                                "Streak saver: minutes before bed must be 0\u2013720");
      !s)
    return s;
  return validate_range(f.auto_cycle.long_break_every, 2, 12,
                        "Auto-cycle: long break every must be 2\u201312");
}

// validate_shortcut_name accepts an empty name, so either shortcut may be unset.
Status validate_focus_helpers(const Features& f) {
  if (Status s = validate_shortcut_name(f.focus_shortcuts.on_start); !s) return s;
  if (Status s = validate_shortcut_name(f.focus_shortcuts.on_end); !s) return s;
  if (Status s = validate_range(f.away_detection.idle_minutes, 1, 60,
                                "Away detection: idle minutes must be 1\u201360");
      !s)
    return s;
  if (Status s = validate_range(f.movement_nudges.interval_minutes, 10, 240,
                                "Movement nudges: interval must be 10\u2013240 minutes");
      !s)
    return s;
  return ensure(
      is_clock_time(f.movement_nudges.active_start) && is_clock_time(f.movement_nudges.active_end),
      "Movement nudges: active hours must be HH:MM");
}

}  // namespace

// Each default is just its struct built with {}.
RadarConfig default_radar_config() {
  return RadarConfig{};
}
HourlyChimeConfig default_hourly_chime() {
  return HourlyChimeConfig{};
}
CheckInsConfig default_check_ins() {
  return CheckInsConfig{};
}
MovementNudgesConfig default_movement_nudges() {
  return MovementNudgesConfig{};
}

// Sets four sections through their own default functions; the other sections keep what
// constructing Features gives them.
Features default_features() {
  Features features;
  features.radar = default_radar_config();
  features.hourly_chime = default_hourly_chime();
  features.check_ins = default_check_ins();
  features.movement_nudges = default_movement_nudges();
  return features;
}

Status validate_alert_time(std::string_view text) {
  return ensure(is_clock_time(text), "Radar: alert time must be HH:MM");
}

// The length is measured with utf16_length against 120, and an embedded NUL fails at any length.
Status validate_shortcut_name(std::string_view text) {
  return ensure(
      utf16_length(text) <= kMaxShortcutUnits && text.find('\0') == std::string_view::npos,
      "Shortcut names can be at most 120 characters");
}

// The order decides which failure is reported when several sections are wrong: radar first, extra
// countdowns last.
Status validate_features(Features& features) {
  if (Status s = validate_radar(features.radar); !s) return s;
  if (Status s = validate_reminders(features); !s) return s;
  if (Status s = validate_focus_helpers(features); !s) return s;
  return validate_extra_countdowns(features.extra_countdowns.items);
}

// radar and roomBeforeEvent share one switch. autoCycle and awayDetection need focus as well as
// their own switch, while focusShortcuts follows focus alone. Unknown keys are off, except the
// three on the last line, which are always on.
bool feature_enabled(const Features& f, std::string_view key) {
  if (key == "countdown") return f.countdown;
  if (key == "habits") return f.habits;
  if (key == "focus") return f.focus;
  if (key == "sleep") return f.sleep;
  if (key == "radar" || key == "roomBeforeEvent") return f.radar.enabled;
  if (key == "hourlyChime") return f.hourly_chime.enabled;
  if (key == "checkIns") return f.check_ins.enabled;
  if (key == "streakSaver") return f.streak_saver.enabled;
  if (key == "autoCycle") return f.focus && f.auto_cycle.enabled;
  if (key == "focusShortcuts") return f.focus;
  if (key == "awayDetection") return f.focus && f.away_detection.enabled;
  if (key == "movementNudges") return f.movement_nudges.enabled;
  if (key == "insights") return f.insights.enabled;
  return key == "exportHistory" || key == "commandPalette" || key == "extraCountdowns";
}

}  // namespace tolvik
