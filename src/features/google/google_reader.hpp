// Reading the radar's entries from Google Calendar and Google Tasks, and the two lists of
// calendars and task lists the settings offer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/google/google_requests.hpp"
#include "features/radar/radar_records.hpp"
#include "records/json/value.hpp"
#include "records/local_zone.hpp"
#include "records/result.hpp"

namespace tolvik {

class GoogleAccount;

inline constexpr int kMaxGooglePages = 8;

struct GoogleCalendarEntry {
  std::string id;
  std::string title;
  bool primary = false;
};

struct GoogleTaskList {
  std::string id;
  std::string title;
};

struct GoogleFetchRequest {
  std::vector<std::string> calendars;
  std::vector<std::string> reminder_lists;
  int64_t window_start = 0;   // R
  int64_t window_end = 0;     // U
  int64_t overdue_start = 0;  // W
  bool include_reminders = true;
};

struct GoogleFetch {
  enum class Kind { not_connected, failed, read };
  Kind kind = Kind::not_connected;
  std::string error;
  std::vector<RadarItem> items;
  std::vector<RadarCalendar> calendars;
  std::vector<RadarCalendar> reminder_lists;
};

GoogleFetch fetch_google_radar(GoogleAccount& account, const GoogleFetchRequest& request);

Result<std::vector<GoogleCalendarEntry>> list_google_calendars(HttpClient& http,
                                                               const GoogleEndpoints& endpoints,
                                                               std::string_view access_token);
Result<std::vector<GoogleTaskList>> list_google_task_lists(HttpClient& http,
                                                           const GoogleEndpoints& endpoints,
                                                           std::string_view access_token);

std::optional<GoogleCalendarEntry> parse_calendar_entry(const json::Value& item);
std::optional<GoogleTaskList> parse_task_list_entry(const json::Value& item);

// An event or a task item of a page, or none when it is skipped.
std::optional<RadarItem> parse_event_item(const json::Value& item,
                                          const GoogleCalendarEntry& calendar,
                                          const LocalZone& zone);
std::optional<RadarItem> parse_task_item(const json::Value& item, const GoogleTaskList& list,
                                         const LocalZone& zone);

// RFC 3339 date and time with an offset, to whole milliseconds.
std::optional<int64_t> parse_rfc3339_ms(std::string_view text);
// The local date of the instant, then "T00:00:00.000Z".
std::string format_tasks_due_bound(const LocalZone& zone, int64_t instant_ms);

}  // namespace tolvik
