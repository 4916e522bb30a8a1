/*
 * Reads Google Calendar events and Google Tasks items into radar entries. fetch_google_radar loads
 * the sign-in, gets an access token, lists the calendars and reads the selected calendars' events
 * within the request window. When the scope grants Tasks, it then lists the task lists and reads
 * their due tasks. Every list read goes through read_pages, which follows page tokens for at most
 * kMaxGooglePages pages and hands each item to a parser that returns none for items to skip. Any
 * failed request turns the whole fetch into a failure that carries only its error text.
 */
#include "features/google/google_reader.hpp"

#include <algorithm>
#include <functional>

#include "features/google/google_account.hpp"
#include "features/radar/local_day.hpp"
#include "records/validate.hpp"
#include "store/files.hpp"
#include "store/local_clock.hpp"

namespace tolvik {
namespace {

using Kind = json::Value::Kind;

// Null for a non-object or an absent key, so callers can look up members on any value kind.
const json::Value* member(const json::Value& value, std::string_view key) {
  return value.kind() == Kind::kObject ? value.find(key) : nullptr;
}

// Also null when the member exists but is not a string.
const std::string* text_member(const json::Value& value, std::string_view key) {
  const json::Value* found = member(value, key);
  return found && found->kind() == Kind::kString ? &found->as_string() : nullptr;
}

bool is_true(const json::Value& value, std::string_view key) {
  const json::Value* found = member(value, key);
  return found && found->kind() == Kind::kBool && found->as_bool();
}

// Trims Unicode whitespace; a missing, non-string or blank title becomes "(No title)".
std::string title_or_default(const json::Value& item, std::string_view key) {
  const std::string* text = text_member(item, key);
  const std::string_view trimmed = text ? trim_unicode_whitespace(*text) : std::string_view{};
  return trimmed.empty() ? std::string("(No title)") : std::string(trimmed);
}

// Reads up to eight pages of one list path, handing every item of "items" on.
Status read_pages(HttpClient& http, std::string_view base, const std::string& path,
                  std::string_view token, const std::function<void(const json::Value&)>& each) {
  // Each later page is the original path plus the latest token, so tokens do not pile up in the
  // path.
  std::string page_path = path;
  for (int page = 0; page < kMaxGooglePages; ++page) {
    auto reply = get_google_json(http, base, page_path, token);
    // Items of earlier pages have already been handed to each when a later page fails.
    if (!reply) return reply.failure();
    if (const json::Value* items = member(*reply, "items");
        items && items->kind() == Kind::kArray) {
      for (const json::Value& item : items->as_array()) each(item);
    }
    const std::string* next = text_member(*reply, "nextPageToken");
    // A missing or non-string nextPageToken ends the reading. A token still present after the
    // eighth page is left unread.
    if (!next) break;
    page_path = path + "&pageToken=" + form_encode(*next);
  }
  return {};
}

std::optional<date::local_days> parse_date(std::string_view text) {
  // Only ten-character texts that validate_date accepts go further. The fixed slices then read the
  // year, month and day from positions 0, 5 and 8.
  if (text.size() != 10 || !validate_date(std::string(text))) return std::nullopt;
  const int year = std::stoi(std::string(text.substr(0, 4)));
  const unsigned month = static_cast<unsigned>(std::stoi(std::string(text.substr(5, 2))));
  const unsigned day = static_cast<unsigned>(std::stoi(std::string(text.substr(8, 2))));
  return date::local_days(date::year(year) / date::month(month) / date::day(day));
}

// Reads count decimal digits starting at at into out. Returns false when the span runs past the
// end or holds a non-digit, in which case out may hold a partial value.
bool digits(std::string_view text, size_t at, size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Reads the item pages of every selected calendar or task list (all when nothing is selected),
// appending the entries in the order read.
template <class List, class PathOf, class Parse>
Status read_selected(HttpClient& http, std::string_view base, std::string_view token,
                     const std::vector<List>& lists, const std::vector<std::string>& selection,
                     PathOf path_of, Parse parse, std::vector<RadarItem>& items) {
  for (const List& list : lists) {
    // A selection matches a list by its title, not its id; an empty selection keeps every list.
    if (!selection.empty() &&
        std::find(selection.begin(), selection.end(), list.title) == selection.end()) {
      continue;
    }
    const Status read = read_pages(http, base, path_of(list), token, [&](const json::Value& item) {
      if (auto entry = parse(item, list)) items.push_back(std::move(*entry));
    });
    // Stops at the first failed list, and entries appended from lists read before it stay in
    // items.
    if (!read) return read;
  }
  return {};
}

template <class List>
std::vector<RadarCalendar> catalogue(const std::vector<List>& lists, const std::string& account) {
  std::vector<RadarCalendar> out;
  for (const List& list : lists) out.push_back(RadarCalendar{list.title, account});
  return out;
}

}  // namespace

std::optional<int64_t> parse_rfc3339_ms(std::string_view text) {
  int year, month, day, hour, minute, second;
  // digits checks its own bounds, so reading the year before the length check cannot run past a
  // short text. The fixed layout then needs at least 20 characters.
  if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  const date::year_month_day ymd{date::year(year), date::month(static_cast<unsigned>(month)),
                                 date::day(static_cast<unsigned>(day))};
  // A second value of 60 is accepted and simply carries into the next minute.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  size_t p = 19;
  int millis = 0;
  if (p < text.size() && text[p] == '.') {
    ++p;
    int digits_read = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      // Only the first three fraction digits count and the rest are dropped: ".5" pads to 500, and
      // ".12345" gives 123.
      if (digits_read < 3) millis = millis * 10 + (text[p] - '0');
      ++digits_read;
      ++p;
    }
    if (digits_read == 0) return std::nullopt;
    for (int i = digits_read; i < 3; ++i) millis *= 10;
  }
  int offset_minutes = 0;
  if (p < text.size() && (text[p] == 'Z' || text[p] == 'z')) {
    ++p;
  } else if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    int oh, om;
    if (!digits(text, p + 1, 2, oh) || p + 3 >= text.size() || text[p + 3] != ':' ||
        !digits(text, p + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // Example: "+02:00" gives 120 minutes and "-05:30" gives -330. Subtracting the offset from the
    // wall time gives UTC, so 10:00+02:00 becomes 08:00 UTC.
    offset_minutes = (oh * 60 + om) * (text[p] == '-' ? -1 : 1);
    p += 6;
  } else {
    return std::nullopt;
  }
  // Anything after the zone rejects the whole text, as does a zone other than Z or ±hh:mm.
  if (p != text.size()) return std::nullopt;
  const auto local = date::sys_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                     std::chrono::seconds(second);
  const auto utc = local - std::chrono::minutes(offset_minutes);
  return std::chrono::duration_cast<std::chrono::milliseconds>(utc.time_since_epoch()).count() +
         millis;
}

std::string format_tasks_due_bound(const LocalZone& zone, int64_t instant_ms) {
  // The time part is always midnight UTC on the local date, whatever the zone's offset.
  return format_local_date(zone, instant_ms) + "T00:00:00.000Z";
}

std::optional<GoogleCalendarEntry> parse_calendar_entry(const json::Value& item) {
  const std::string* id = text_member(item, "id");
  if (!id) return std::nullopt;
  // The id serves as the title until a string title is found, and summaryOverride wins when
  // present. A summaryOverride that is present but not a string leaves the id as the title without
  // looking at summary.
  GoogleCalendarEntry entry{*id, *id, is_true(item, "primary")};
  const json::Value* title = member(item, "summaryOverride");
  if (!title) title = member(item, "summary");
  if (title && title->kind() == Kind::kString) entry.title = title->as_string();
  return entry;
}

std::optional<GoogleTaskList> parse_task_list_entry(const json::Value& item) {
  const std::string* id = text_member(item, "id");
  if (!id) return std::nullopt;
  const std::string* title = text_member(item, "title");
  const std::string_view trimmed = title ? trim_unicode_whitespace(*title) : std::string_view{};
  // A missing or blank title becomes "Tasks".
  return GoogleTaskList{*id, trimmed.empty() ? std::string("Tasks") : std::string(trimmed)};
}

std::optional<RadarItem> parse_event_item(const json::Value& item,
                                          const GoogleCalendarEntry& calendar,
                                          const LocalZone& zone) {
  const std::string* status = text_member(item, "status");
  // Cancelled events are skipped, as are items with no id or no usable start.
  if (status && *status == "cancelled") return std::nullopt;
  const std::string* id = text_member(item, "id");
  if (!id) return std::nullopt;

  RadarItem entry;
  const json::Value* start = member(item, "start");
  if (!start) return std::nullopt;
  // A timed start is preferred. An all-day start becomes the zone's local midnight of that date,
  // and a date that cannot be placed in the zone skips the item.
  if (const std::string* when = text_member(*start, "dateTime")) {
    const auto instant = parse_rfc3339_ms(*when);
    if (!instant) return std::nullopt;
    entry.date = *instant;
    entry.all_day = false;
  } else if (const std::string* day = text_member(*start, "date")) {
    const auto parsed = parse_date(*day);
    const auto begins = parsed ? local_day_start_ms(zone, *parsed) : std::nullopt;
    if (!begins) return std::nullopt;
    entry.date = *begins;
    entry.all_day = true;
  } else {
    return std::nullopt;
  }

  // The end is optional: an absent or unreadable end leaves entry.end empty without skipping the
  // item.
  if (const json::Value* end = member(item, "end")) {
    if (const std::string* when = text_member(*end, "dateTime")) {
      entry.end = parse_rfc3339_ms(*when);
    } else if (const std::string* day = text_member(*end, "date")) {
      if (const auto parsed = parse_date(*day)) entry.end = local_day_start_ms(zone, *parsed);
    }
  }
  // An all-day end is the start of the following day, so stepping back one second puts it inside
  // the last day. A one-day event therefore ends at 23:59:59 of its start day.
  if (entry.all_day && entry.end) *entry.end -= 1000;

  entry.title = title_or_default(item, "summary");
  // The calendar id goes before the event id, so equal event ids in two calendars stay apart.
  entry.id = "google:" + calendar.id + ":" + *id;
  entry.source = calendar.title;
  entry.kind = RadarItemKind::event;
  return entry;
}

std::optional<RadarItem> parse_task_item(const json::Value& item, const GoogleTaskList& list,
                                         const LocalZone& zone) {
  const std::string* status = text_member(item, "status");
  // Completed, deleted or hidden tasks are skipped.
  if ((status && *status == "completed") || is_true(item, "deleted") || is_true(item, "hidden")) {
    return std::nullopt;
  }
  const std::string* due = text_member(item, "due");
  if (!due || due->size() < 10) return std::nullopt;
  // Only the first ten characters of due are read as a date. Any time part is ignored, and the
  // task lands at the local start of that day.
  const auto day = parse_date(std::string_view(*due).substr(0, 10));
  if (!day) return std::nullopt;
  const std::string* id = text_member(item, "id");
  if (!id) return std::nullopt;
  const auto begins = local_day_start_ms(zone, *day);
  if (!begins) return std::nullopt;

  RadarItem entry;
  entry.id = "google-task:" + list.id + ":" + *id;
  entry.title = title_or_default(item, "title");
  entry.date = *begins;
  entry.all_day = true;
  entry.source = list.title;
  entry.kind = RadarItemKind::reminder;
  return entry;
}

Result<std::vector<GoogleCalendarEntry>> list_google_calendars(HttpClient& http,
                                                               const GoogleEndpoints& endpoints,
                                                               std::string_view access_token) {
  std::vector<GoogleCalendarEntry> calendars;
  const Status read = read_pages(http, endpoints.calendar,
                                 "/users/me/calendarList?minAccessRole=reader&maxResults=250",
                                 access_token, [&](const json::Value& item) {
                                   // Calendars marked hidden are dropped before parsing, so they
                                   // appear neither in the catalogue nor among the calendars read.
                                   if (is_true(item, "hidden")) return;
                                   if (auto entry = parse_calendar_entry(item)) {
                                     calendars.push_back(std::move(*entry));
                                   }
                                 });
  if (!read) return read.failure();
  return calendars;
}

Result<std::vector<GoogleTaskList>> list_google_task_lists(HttpClient& http,
                                                           const GoogleEndpoints& endpoints,
                                                           std::string_view access_token) {
  std::vector<GoogleTaskList> lists;
  const Status read = read_pages(http, endpoints.tasks, "/users/@me/lists?maxResults=100",
                                 access_token, [&](const json::Value& item) {
                                   if (auto entry = parse_task_list_entry(item))
                                     lists.push_back(std::move(*entry));
                                 });
  if (!read) return read.failure();
  return lists;
}

GoogleFetch fetch_google_radar(GoogleAccount& account, const GoogleFetchRequest& request) {
  GoogleFetch out;
  const auto failed = [](const std::string& error) {
    GoogleFetch fetch;
    fetch.kind = GoogleFetch::Kind::failed;
    fetch.error = error;
    return fetch;
  };
  const auto loaded = account.load_credentials();
  if (!loaded) return failed(loaded.error());
  // With no stored sign-in, the default not_connected fetch returns with nothing read.
  if (!*loaded) return out;
  const Credentials& credentials = **loaded;
  GoogleServices& services = account.services();

  const auto token_result = account.access_token_for(credentials);
  if (!token_result) return failed(token_result.error());
  const std::string_view token = token_result->view();
  const auto calendars = list_google_calendars(services.http, services.endpoints, token);
  if (!calendars) return failed(calendars.error());
  // The account label joins "Google", a middle dot and the account name.
  const std::string account_text = "Google \u00B7 " + credentials.account;

  // Both window bounds are form-encoded and then appended to each calendar's events path.
  const std::string time_range = "&timeMin=" + form_encode(format_rfc3339(request.window_start)) +
                                 "&timeMax=" + form_encode(format_rfc3339(request.window_end));
  const Status events = read_selected(
      services.http, services.endpoints.calendar, token, *calendars, request.calendars,
      [&](const GoogleCalendarEntry& calendar) {
        return "/calendars/" + path_encode(calendar.id) +
               "/events?singleEvents=true&orderBy=startTime&maxResults=250" + time_range;
      },
      [&](const json::Value& item, const GoogleCalendarEntry& calendar) {
        return parse_event_item(item, calendar, services.zone);
      },
      out.items);
  if (!events) return failed(events.error());
  // The calendar catalogue is set only after all events are read, and it covers every listed
  // calendar, selected or not.
  out.calendars = catalogue(*calendars, account_text);

  // Without the Tasks scope no task request is made, and reminder_lists stays empty.
  if (scope_grants_tasks(credentials.scope)) {
    const auto lists = list_google_task_lists(services.http, services.endpoints, token);
    if (!lists) return failed(lists.error());
    // Task lists are still read and catalogued when reminders are excluded; only the task items
    // are skipped.
    if (request.include_reminders) {
      const std::string due_range =
          "&dueMin=" + form_encode(format_tasks_due_bound(services.zone, request.overdue_start)) +
          "&dueMax=" + form_encode(format_tasks_due_bound(services.zone, request.window_end));
      const Status tasks = read_selected(
          services.http, services.endpoints.tasks, token, *lists, request.reminder_lists,
          [&](const GoogleTaskList& list) {
            return "/lists/" + path_encode(list.id) +
                   "/tasks?showCompleted=false&showHidden=false&maxResults=100" + due_range;
          },
          [&](const json::Value& item, const GoogleTaskList& list) {
            return parse_task_item(item, list, services.zone);
          },
          out.items);
      if (!tasks) return failed(tasks.error());
    }
    out.reminder_lists = catalogue(*lists, account_text);
  }
  // The kind becomes read only after every step has succeeded.
  out.kind = GoogleFetch::Kind::read;
  return out;
}

}  // namespace tolvik
