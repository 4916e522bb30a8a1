/*
 * Derives from one snapshot everything the tray shows: the menu items, a key for spotting changes,
 * and the title text. build_tray_menu lists the timer presets, the stop item, today's tasks and
 * the fixed items, and encodes in each id what handle_tray_menu_item later decodes. tray_menu_key
 * writes out the inputs the menu depends on, so a caller can compare keys instead of menus.
 * tray_title_text picks a text by the chosen display and falls back to auto_text when that
 * display's feature is off.
 */
#include "features/tray/tray_menu.hpp"

#include <algorithm>
#include <cstdio>

#include <date/date.h>

#include "records/features_json.hpp"
#include "records/settings_json.hpp"
#include "records/validate.hpp"
#include "sleep/sleep_times.hpp"
#include "store/local_clock.hpp"

namespace tolvik {
namespace {

struct TimerGroup {
  const char* label;
  const char* kind;
  // A pointer to a member of FocusSettings, so one loop builds all three preset groups.
  std::vector<std::uint32_t> FocusSettings::*presets;
};

// Break and long break share the kind "break"; only the label in the id tells them apart.
constexpr TimerGroup kTimerGroups[] = {
    {"Focus", "focus", &FocusSettings::focus_options},
    {"Break", "break", &FocusSettings::break_options},
    {"Long break", "break", &FocusSettings::long_break_options},
};

const std::vector<std::string>* today_entries(const Snapshot& snapshot, const std::string& today) {
  const auto it = snapshot.daily_log.find(today);
  return it == snapshot.daily_log.end() ? nullptr : &it->second;
}

const FocusDay* focus_today(const Snapshot& snapshot, const std::string& today) {
  const auto it = snapshot.focus.days.find(today);
  return it == snapshot.focus.days.end() ? nullptr : &it->second;
}

std::optional<date::sys_days> read_date(const std::string& text) {
  if (!validate_date(text)) return std::nullopt;
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return std::nullopt;
  const date::year_month_day day{date::year(y), date::month(m), date::day(d)};
  // ok() rejects a day that the month does not have, for example a 31st in a 30-day month.
  if (!day.ok()) return std::nullopt;
  return date::sys_days(day);
}

// The first `count` characters (code points) of a UTF-8 text, or none when it is not longer.
std::optional<std::string> cut_characters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) belong to the character before them and are skipped, so a cut
    // never splits a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // This is reached at the lead byte of character count+1, so there is more text after the cut;
    // a text of exactly `count` characters returns none.
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return std::nullopt;
}

std::string next_task_text(const Snapshot& snapshot, const std::string& today) {
  const HabitSettings& habits = snapshot.settings.habits;
  if (today < habits.start_date || (!habits.end_date.empty() && today > habits.end_date) ||
      habits.tasks.empty()) {
    return "No tasks today";
  }
  for (const std::string& task : habits.tasks) {
    if (is_task_done_today(snapshot, today, task)) continue;
    // The first unfinished task in list order is shown; a name longer than 24 characters is cut
    // and gets an ellipsis.
    if (const auto cut = cut_characters(task, 24)) return "Task: " + *cut + "…";
    return "Task: " + task;
  }
  return "All tasks done";
}

std::string countdown_text(const Snapshot& snapshot, std::int64_t now_ms, const LocalZone& zone) {
  const auto start = read_date(snapshot.settings.countdown.start_date);
  const auto end = read_date(snapshot.settings.countdown.end_date);
  if (!start || !end) return "Tolvik";
  // Today's local date as a day count, comparable with the two dates read above.
  const date::sys_days today{local_day_of(zone, now_ms).time_since_epoch()};
  long long days = 0;
  if (today < *end) {
    // The days left are end minus today, capped at the whole range: a start and end ten days apart
    // give at most 11. From the end date on, the count is 0.
    days = std::min((*end - today).count(), (*end - *start).count() + 1);
    days = std::max(days, 0LL);
  }
  return std::to_string(days) + "d";
}

std::string auto_text(const Snapshot& snapshot, std::int64_t now_ms, const LocalZone& zone) {
  const Features& features = snapshot.preferences.features;
  if (snapshot.focus.state && features.focus) {
    // A running timer outranks the bedtime in the automatic text.
    return format_timer_countdown(*snapshot.focus.state, now_ms);
  }
  if (features.sleep) return format_bedtime_status(snapshot, now_ms, zone);
  return "Tolvik";
}

}  // namespace

bool is_task_done_today(const Snapshot& snapshot, const std::string& today,
                        const std::string& task) {
  const auto* entries = today_entries(snapshot, today);
  return entries && std::find(entries->begin(), entries->end(), task) != entries->end();
}

std::string tray_menu_key(const Snapshot& snapshot, const std::string& today) {
  std::string key = "[";
  json::write_compact(key, snapshot.settings.focus);
  key += ',';
  json::write_compact(key, snapshot.settings.habits.tasks);
  key += ',';
  if (const auto* entries = today_entries(snapshot, today)) {
    json::write_compact(key, *entries);
  } else {
    key += "null";
  }
  // Only whether a timer runs goes into the key, because the menu only uses that to enable items;
  // the ticking countdown goes to the title.
  key += snapshot.focus.state ? ",true," : ",false,";
  json::write_compact(key, today);
  key += ',';
  json::write_compact(key, snapshot.preferences.features);
  key += ']';
  return key;
}

TrayMenu build_tray_menu(const Snapshot& snapshot, const std::string& today) {
  TrayMenu menu;
  const Features& features = snapshot.preferences.features;
  const bool running = snapshot.focus.state.has_value();
  using Kind = TrayMenuItem::Kind;
  if (features.focus) {
    for (const TimerGroup& group : kTimerGroups) {
      // The presets are read through the group's member pointer, in list order.
      const auto& presets = snapshot.settings.focus.*group.presets;
      for (std::size_t i = 0; i < presets.size(); ++i) {
        const std::string minutes = std::to_string(presets[i]);
        // For example, focus preset 25 at index 0 gives the id "start:focus:25:Focus:0"; the index
        // keeps equal presets apart.
        menu.push_back({Kind::item,
                        std::string("start:") + group.kind + ":" + minutes + ":" + group.label +
                            ":" + std::to_string(i),
                        std::string(group.label) + " " + minutes + " min", !running, false});
      }
    }
    // Enabled only while a timer runs, the reverse of the start items.
    menu.push_back({Kind::item, "stop", "Stop timer / count time worked", running, false});
    menu.push_back({Kind::separator, "", "", true, false});
  }
  if (features.habits) {
    for (const std::string& task : snapshot.settings.habits.tasks) {
      // The check mark shows today's state, read from the same log entries the toggle flips.
      menu.push_back(
          {Kind::check, "task:" + task, task, true, is_task_done_today(snapshot, today, task)});
    }
    menu.push_back({Kind::separator, "", "", true, false});
  }
  menu.push_back({Kind::item, "open", "Open Tolvik", true, false});
  menu.push_back({Kind::item, "quit", "Quit Tolvik", true, false});
  return menu;
}

std::string tray_title_text(const Snapshot& snapshot, std::int64_t now_ms, const LocalZone& zone,
                            const NextDeadlineText& next_deadline) {
  const Features& features = snapshot.preferences.features;
  const std::string today = format_local_date(zone, now_ms);
  const FocusDay* day = focus_today(snapshot, today);
  const std::uint32_t minutes = day ? day->minutes : 0;
  // Every display falls through to auto_text when its feature is off, and automatic goes there
  // directly.
  switch (snapshot.preferences.tray_display) {
    case TrayDisplay::automatic:
      break;
    case TrayDisplay::focus_minutes:
      if (features.focus) return std::to_string(minutes) + " min";
      break;
    case TrayDisplay::focus_hours:
      if (features.focus) {
        // For example, 125 minutes gives "2h 5m".
        return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
      }
      break;
    case TrayDisplay::focus_blocks:
      if (features.focus) return std::to_string(day ? day->count : 0) + " blocks";
      break;
    case TrayDisplay::active_timer:
      if (features.focus) {
        return snapshot.focus.state ? format_timer_countdown(*snapshot.focus.state, now_ms)
                                    : "Timer idle";
      }
      break;
    case TrayDisplay::bedtime:
      if (features.sleep) return format_bedtime_status(snapshot, now_ms, zone);
      break;
    case TrayDisplay::next_task:
      if (features.habits) return next_task_text(snapshot, today);
      break;
    case TrayDisplay::countdown:
      if (features.countdown) return countdown_text(snapshot, now_ms, zone);
      break;
    case TrayDisplay::next_deadline:
      if (features.radar.enabled) {
        // The radar's text is only asked for when a function was given.
        return next_deadline ? next_deadline(snapshot, now_ms) : std::string("Tolvik");
      }
      break;
  }
  return auto_text(snapshot, now_ms, zone);
}

std::string format_timer_countdown(const TimerState& timer, std::int64_t now_ms) {
  const char* label = timer.type == "focus" ? "Focus" : "Break";
  // The remaining time is rounded up: 1500 ms left gives 2 seconds, so "0:00" appears only at or
  // past the end.
  std::int64_t seconds = (timer.end - now_ms + 999) / 1000;
  if (seconds < 1) seconds = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%s %lld:%02lld", label, static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

std::string format_bedtime_status(const Snapshot& snapshot, std::int64_t now_ms,
                                  const LocalZone& zone) {
  const auto times = resolve_sleep_times(snapshot.sleep, snapshot.settings.sleep, now_ms, zone);
  if (!times) return "Tolvik";
  return format_sleep_target_text(*times, now_ms);
}

std::string format_task_count(std::size_t count) {
  return count == 1 ? "1 task" : std::to_string(count) + " tasks";
}

}  // namespace tolvik
