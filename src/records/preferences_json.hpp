// JSON forms of the preferences: the text reader of "preferences.json", the reader of the
// `set_preferences` argument and the writers.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "records/features_json.hpp"
#include "records/json/declare.hpp"
#include "records/preferences.hpp"

template <>
struct tolvik::json::Enum<tolvik::ThemeMode> {
  static constexpr std::array<std::string_view, 3> names = {"day", "night", "auto"};
};

template <>
struct tolvik::json::Enum<tolvik::TrayDisplay> {
  static constexpr std::array<std::string_view, 9> names = {
      "auto",        "focusMinutes", "focusHours", "focusBlocks", "activeTimer",
      "bedtime",     "nextTask",     "countdown",  "nextDeadline",
  };
};

template <>
struct tolvik::json::Record<tolvik::Preferences> {
  static constexpr std::string_view name = "Preferences";
  static constexpr auto fields = std::tuple{
      required("dataFolder", &Preferences::data_folder),
      required("realData", &Preferences::real_data),
      required("launchAtLogin", &Preferences::launch_at_login),
      required("hideDock", &Preferences::hide_dock),
      required("globalShortcut", &Preferences::global_shortcut),
      defaulted("themeMode", &Preferences::theme_mode),
      defaulted("trayDisplay", &Preferences::tray_display),
      defaulted("features", &Preferences::features),
      defaulted("featuresVersion", &Preferences::features_version),
      defaulted("setupDone", &Preferences::setup_done),
  };
};

namespace tolvik {

// Reads "preferences.json" and checks it with `validate_preferences`.
Result<Preferences> parse_preferences_text(std::string_view text);

// The `preferences` argument of `set_preferences`, an object or an array; not checked.
Result<Preferences> read_preferences_from_value(const json::Value& value);

std::string write_preferences_pretty(const Preferences& preferences);

}  // namespace tolvik
