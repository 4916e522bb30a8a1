// The app-local preferences ("preferences.json"): data folder, desktop choices, the colour
// scheme, what the tray shows and the feature switches.
#pragma once

#include <cstdint>
#include <string>

#include "records/features.hpp"
#include "records/result.hpp"

namespace tolvik {

enum class ThemeMode { day, night, automatic };

enum class TrayDisplay {
  automatic,
  focus_minutes,
  focus_hours,
  focus_blocks,
  active_timer,
  bedtime,
  next_task,
  countdown,
  next_deadline,
};

struct Preferences {
  std::string data_folder;
  bool real_data = false;
  bool launch_at_login = false;
  bool hide_dock = false;
  std::string global_shortcut;
  ThemeMode theme_mode = ThemeMode::night;
  TrayDisplay tray_display = TrayDisplay::automatic;
  Features features = default_features();
  std::uint32_t features_version = 0;
  bool setup_done = true;

  bool operator==(const Preferences&) const = default;
};

// A data folder that is set and holds no NUL, then the feature checks (which trim names).
Status validate_preferences(Preferences& preferences);

}  // namespace tolvik
