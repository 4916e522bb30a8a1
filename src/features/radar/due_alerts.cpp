// The radar's readers for the desktop: due alerts and the tray's next-deadline text.
#include <optional>

#include "features/radar/local_day.hpp"
#include "features/radar/radar.hpp"
#include "features/radar/radar_filter.hpp"
#include "records/validate.hpp"
#include "store/local_clock.hpp"

namespace tolvik {
namespace {

// "HH:MM" as minutes after midnight.
std::optional<int> parse_alert_time(std::string_view text) {
  const auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // The size test runs first, so digit never indexes past the end. Only "HH:MM" reads; "7:30" and
  // "07:30:00" do not.
  if (text.size() != 5 || !digit(0) || !digit(1) || text[2] != ':' || !digit(3) || !digit(4)) {
    return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  // "24:00" and "12:60" are refused; "07:30" gives 450.
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

// Unicode scalar values: every byte that does not continue a sequence starts one.
size_t prefix_bytes(std::string_view text, size_t characters, bool& longer) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Returns at the start of the first character past the limit, so the prefix holds whole
    // characters. Example: "héllo" with 2 cuts at byte 3, before the first 'l'.
    if (count == characters) {
      longer = true;
      return i;
    }
    ++count;
  }
  longer = false;
  return text.size();
}

}  // namespace

std::string truncate_with_ellipsis(std::string_view text, size_t n) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  bool longer = false;
  const size_t cut = prefix_bytes(trimmed, n, longer);
  if (!longer) return std::string(trimmed);
  // The prefix is trimmed again so the ellipsis never follows a space.
  return std::string(trim_unicode_whitespace(trimmed.substr(0, cut))) + "\u2026";
}

std::vector<Nudge> Radar::collect_radar_due_nudges(const RadarConfig& config, int64_t now_ms) {
  std::vector<Nudge> alerts;
  if (!config.due_alerts) return alerts;
  // This is requested before taking cache_lock_, because the request takes that lock itself. The
  // alerts come from whatever the cache holds now.
  request_radar_refresh_if_stale(config, now_ms);
  std::lock_guard lock(cache_lock_);
  const auto alert_minute = parse_alert_time(config.alert_time);
  if (!alert_minute) return alerts;

  const date::local_days today = local_day_of(zone_, now_ms);
  // Each alert, at alert_time today or tomorrow, lists entries whose local day is the day after
  // it. Example: alert 18:00 at 20:00 now gives only tomorrow's 18:00 alert, for the day after
  // tomorrow.
  for (const date::local_days day : {today, today + date::days(1)}) {
    const auto at =
        local_instant_ms(zone_, date::local_seconds(day) + std::chrono::minutes(*alert_minute));
    if (!at || *at <= now_ms) continue;
    const date::local_days target = day + date::days(1);
    std::vector<RadarItem> due;
    for (RadarItem& item :
         list_radar_items(cache_.items, config, zone_, *at, cache_.lowered_titles)) {
      if (local_day_of(zone_, item.date) == target) due.push_back(std::move(item));
    }
    if (due.empty()) continue;

    Nudge alert;
    const std::string instant = std::to_string(*at);
    // The id and detail come from the alert instant, so a replan before it reproduces the same id.
    alert.id = "radar:due:" + instant;
    alert.source.value = NudgeSource::Feature{"due:" + instant};
    alert.feature = std::string(kRadarKey);
    alert.at = *at;
    if (due.size() == 1) {
      alert.title = "Due tomorrow: " + truncate_with_ellipsis(due[0].title, 60);
    } else {
      alert.title = "Due tomorrow: " + truncate_with_ellipsis(due[0].title, 50) + " (and " +
                    std::to_string(due.size() - 1) + " more)";
    }
    // The body has at most three lines, one per entry.
    for (size_t i = 0; i < due.size() && i < 3; ++i) {
      if (i > 0) alert.body += '\n';
      alert.body += truncate_with_ellipsis(due[i].title, 40) + " \u00B7 " + due[i].source;
    }
    alerts.push_back(std::move(alert));
  }
  return alerts;
}

RadarNudgeSource radar_nudge_source(Radar& radar) {
  // The zone argument is ignored in favour of the radar's own. Radar is captured by reference and
  // must outlive the returned function.
  return [&radar](const Features& features, int64_t now_ms, const LocalZone&) {
    return radar.collect_radar_due_nudges(features.radar, now_ms);
  };
}

std::string Radar::format_next_deadline(const RadarConfig& config, int64_t now_ms) {
  request_radar_refresh_if_stale(config, now_ms);
  std::lock_guard lock(cache_lock_);
  const auto first = first_radar_item(cache_.items, config, zone_, now_ms, cache_.lowered_titles);
  // With nothing listed, the text is "No deadlines" after any refresh and "Deadlines" before the
  // first.
  if (!first) return cache_.refreshed_at ? "No deadlines" : "Deadlines";
  // A difference in local days: an entry due yesterday gives -1, shown as "1d late".
  const auto days = (local_day_of(zone_, first->date) - local_day_of(zone_, now_ms)).count();
  const std::string when = days < 0   ? std::to_string(-days) + "d late"
                           : days > 0 ? std::to_string(days) + "d"
                                      : "today";
  return truncate_with_ellipsis(first->title, 18) + " \u00B7 " + when;
}

}  // namespace tolvik
