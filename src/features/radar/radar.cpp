/*
 * Maintains the radar cache. refresh_radar fetches Google entries for the current local day's
 * window, merges them, precomputes lowered titles, and records the error, key and refresh time;
 * the readers copy from the cache under cache_lock_. settings_key folds the settings and the local
 * date into one JSON text, so a change in either makes the cache stale. refresh_lock_ lets one
 * refresh fetch at a time.
 */
#include "features/radar/radar.hpp"

#include "features/radar/local_day.hpp"
#include "features/radar/radar_filter.hpp"
#include "features/radar/unicode_case.hpp"
#include "records/json/value.hpp"
#include "records/validate.hpp"
#include "store/local_clock.hpp"

namespace tolvik {
namespace {

json::Value text_array(const std::vector<std::string>& texts) {
  json::Value::Array array;
  for (const std::string& text : texts) array.emplace_back(text);
  return json::Value(std::move(array));
}

// Titles compare trimmed and lowercased, so " Standup" matches "standup".
std::string joined_lower_trimmed(const std::string& text) {
  return to_lower_unicode(trim_unicode_whitespace(text));
}

}  // namespace

std::vector<RadarItem> merge_radar_items(const std::vector<RadarItem>& local,
                                         const std::vector<RadarItem>& google) {
  std::vector<RadarItem> merged = local;
  for (const RadarItem& item : google) {
    // Only a Google event that matches a local event's date and title is dropped; Google
    // reminders, and repeats within the Google list, are all kept.
    const bool duplicate =
        item.kind == RadarItemKind::event &&
        std::any_of(local.begin(), local.end(), [&](const RadarItem& mine) {
          return mine.kind == RadarItemKind::event && mine.date == item.date &&
                 joined_lower_trimmed(mine.title) == joined_lower_trimmed(item.title);
        });
    if (!duplicate) merged.push_back(item);
  }
  return merged;
}

std::string Radar::settings_key(const RadarConfig& config, int64_t now_ms) const {
  json::Value::Array key;
  key.push_back(text_array(config.calendars));
  key.push_back(text_array(config.reminder_lists));
  key.emplace_back(config.include_reminders);
  key.emplace_back(static_cast<uint64_t>(config.days_ahead));
  key.emplace_back(static_cast<uint64_t>(config.overdue_days_back));
  // The local date in the key makes the cache stale at local midnight.
  key.emplace_back(format_local_date(zone_, now_ms));
  return json::to_compact_text(json::Value(std::move(key)));
}

bool Radar::is_fresh(const std::string& key, int64_t max_age_ms, int64_t now_ms) const {
  if (cache_.key != key || !cache_.refreshed_at) return false;
  // A refresh instant in the future (the clock went back) is never fresh.
  const int64_t age = now_ms - *cache_.refreshed_at;
  // An age of exactly max_age_ms still counts as fresh.
  return age >= 0 && age <= max_age_ms;
}

bool Radar::refresh_radar(const RadarConfig& config, bool force, int64_t max_age_ms,
                          int64_t now_ms) {
  const std::string key = settings_key(config, now_ms);
  // Held across the fetch, so a second refresh waits and then finds the cache fresh unless forced.
  // cache_lock_ is not held during the fetch, so readers are not blocked.
  std::lock_guard single_flight(refresh_lock_);
  if (!force) {
    std::lock_guard lock(cache_lock_);
    if (is_fresh(key, max_age_ms, now_ms)) return false;
  }

  const RadarWindow window = radar_window(zone_, local_day_of(zone_, now_ms), config);
  const GoogleFetch fetched =
      fetch_(GoogleFetchRequest{config.calendars, config.reminder_lists, window.start, window.end,
                                window.overdue_start, config.include_reminders});

  std::lock_guard lock(cache_lock_);
  // Saved so the result can report whether anything the interface shows has changed.
  const std::vector<RadarItem> old_items = cache_.items;
  const std::vector<RadarCalendar> old_calendars = cache_.event_calendars;
  const std::vector<RadarCalendar> old_lists = cache_.reminder_lists;
  const std::optional<std::string> old_error = cache_.error;
  const bool same_key = cache_.key == key;

  cache_.local_items.clear();
  std::vector<std::string> failures;
  // On failure, the Google calendars and task lists stay as they were; items stay only for the
  // same key.
  switch (fetched.kind) {
    case GoogleFetch::Kind::failed:
      // Entries read for other settings or another day are not kept.
      if (!same_key) cache_.google_items.clear();
      failures.push_back("Google: " + fetched.error);
      break;
    case GoogleFetch::Kind::not_connected:
      cache_.google_items.clear();
      cache_.google_calendars.clear();
      cache_.google_task_lists.clear();
      break;
    case GoogleFetch::Kind::read:
      cache_.google_items = fetched.items;
      cache_.google_calendars = fetched.calendars;
      cache_.google_task_lists = fetched.reminder_lists;
      break;
  }
  // local_items was just cleared, so this is the Google entries as they stand.
  cache_.items = merge_radar_items(cache_.local_items, cache_.google_items);
  cache_.lowered_titles.clear();
  cache_.lowered_titles.reserve(cache_.items.size());
  // lowered_titles is filled index for index with items, as the keyword test expects.
  for (const RadarItem& item : cache_.items) {
    cache_.lowered_titles.push_back(to_lower_unicode(item.title));
  }

  if (failures.empty()) {
    cache_.error.reset();
  } else {
    std::string error;
    for (const std::string& failure : failures) {
      if (!error.empty()) error += " \u00B7 ";
      error += failure;
    }
    cache_.error = std::move(error);
  }
  cache_.event_calendars = cache_.google_calendars;
  cache_.reminder_lists = cache_.google_task_lists;
  cache_.key = key;
  // This is set even after a failed fetch, so another unforced refresh waits until the cache
  // passes its max age.
  cache_.refreshed_at = now_ms;

  // A refresh with identical results reports false, and no change event follows.
  return cache_.items != old_items || cache_.event_calendars != old_calendars ||
         cache_.reminder_lists != old_lists || cache_.error != old_error;
}

RadarStatus Radar::radar_status() {
  return radar_status_for(connected_());
}

RadarItemsReply Radar::build_radar_items_reply(const RadarConfig& config, int64_t now_ms) {
  // Read before the cache lock: the secret store may be slow, and the tray takes that lock.
  RadarItemsReply reply;
  reply.status = radar_status();
  std::lock_guard lock(cache_lock_);
  reply.items = list_radar_items(cache_.items, config, zone_, now_ms, cache_.lowered_titles);
  reply.refreshed_at = cache_.refreshed_at;
  reply.error = cache_.error;
  return reply;
}

RadarCalendars Radar::radar_calendars() {
  std::lock_guard lock(cache_lock_);
  return RadarCalendars{cache_.event_calendars, cache_.reminder_lists};
}

RadarCache Radar::cache_copy() {
  std::lock_guard lock(cache_lock_);
  return cache_;
}

void Radar::request_radar_refresh_if_stale(const RadarConfig& config, int64_t now_ms) {
  const std::string key = settings_key(config, now_ms);
  {
    std::lock_guard lock(cache_lock_);
    // Five minutes.
    if (is_fresh(key, 300000, now_ms)) return;
  }
  std::lock_guard lock(wake_lock_);
  // Before set_wake, the request is dropped.
  if (wake_) wake_();
}

void Radar::set_wake(std::function<void()> wake) {
  std::lock_guard lock(wake_lock_);
  wake_ = std::move(wake);
}

bool Radar::claim_worker_start() {
  std::lock_guard lock(wake_lock_);
  // exchange returns the old flag, so only the first call sees false and returns true.
  return !std::exchange(worker_started_, true);
}

}  // namespace tolvik
