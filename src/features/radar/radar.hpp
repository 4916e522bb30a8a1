// Radar: the radar's cache of upcoming entries with its lock, the single-flight refresh lock and
// the worker's wake slot, in one object; refreshing it and reading it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "features/google/google_reader.hpp"
#include "features/nudges/nudge.hpp"
#include "features/nudges/schedule.hpp"
#include "features/radar/radar_records.hpp"
#include "records/features.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

struct RadarCache {
  std::string key;
  std::optional<int64_t> refreshed_at;
  std::vector<RadarItem> items;
  std::vector<std::string> lowered_titles;  // of `items`, for the keyword test
  std::vector<RadarItem> local_items;       // no calendar store of our own here: always empty
  std::vector<RadarItem> google_items;
  std::vector<RadarCalendar> google_calendars;
  std::vector<RadarCalendar> google_task_lists;
  std::vector<RadarCalendar> event_calendars;
  std::vector<RadarCalendar> reminder_lists;
  std::optional<std::string> error;
};

class Radar {
 public:
  using Fetch = std::function<GoogleFetch(const GoogleFetchRequest&)>;
  using GoogleConnected = std::function<bool()>;

  Radar(const LocalZone& zone, Fetch fetch, GoogleConnected connected)
      : zone_(zone), fetch_(std::move(fetch)), connected_(std::move(connected)) {}
  Radar(const Radar&) = delete;
  Radar& operator=(const Radar&) = delete;

  const LocalZone& zone() const { return zone_; }

  // Fills the cache from Google unless it is fresh; whether what the interface shows changed.
  bool refresh_radar(const RadarConfig& config, bool force, int64_t max_age_ms, int64_t now_ms);
  RadarItemsReply build_radar_items_reply(const RadarConfig& config, int64_t now_ms);
  RadarCalendars radar_calendars();
  RadarStatus radar_status();

  // Wakes the worker when the cache is not fresh for these settings and this day.
  void request_radar_refresh_if_stale(const RadarConfig& config, int64_t now_ms);
  // The worker's wake; until it is set, requests are dropped.
  void set_wake(std::function<void()> wake);
  // True the first time only: the worker starts once per radar.
  bool claim_worker_start();

  // Today's and tomorrow's due alert that are still ahead, each listing what is due the day after.
  std::vector<Nudge> collect_radar_due_nudges(const RadarConfig& config, int64_t now_ms);
  std::string format_next_deadline(const RadarConfig& config, int64_t now_ms);

  // A copy of the cache, for tests and tools.
  RadarCache cache_copy();

 private:
  std::string settings_key(const RadarConfig& config, int64_t now_ms) const;
  bool is_fresh(const std::string& key, int64_t max_age_ms, int64_t now_ms) const;

  const LocalZone& zone_;
  Fetch fetch_;
  GoogleConnected connected_;
  std::mutex refresh_lock_;  // taken before cache_lock_, never the other way round
  std::mutex cache_lock_;
  RadarCache cache_;
  std::mutex wake_lock_;
  std::function<void()> wake_;
  bool worker_started_ = false;
};

// The entries' merged list: local entries, then the Google entries that are new.
std::vector<RadarItem> merge_radar_items(const std::vector<RadarItem>& local,
                                         const std::vector<RadarItem>& google);

// The radar's planner for the reminder schedule; the radar's own zone is the program's zone.
RadarNudgeSource radar_nudge_source(Radar& radar);

// Trimmed; when longer than n characters, its first n trimmed again and "…" appended.
std::string truncate_with_ellipsis(std::string_view text, size_t n);

}  // namespace tolvik
