// The radar's records: upcoming entries, selectable calendars, the access status and the replies
// of the radar commands, with their compact JSON forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json/declare.hpp"

namespace tolvik {

// The order matters: an event sorts before a reminder.
enum class RadarItemKind : uint8_t { event, reminder };

// One cached entry. The filter compares date and end with now_ms and the window bounds; end, when
// set, is the entry's last moment.
struct RadarItem {
  std::string id;
  std::string title;
  int64_t date = 0;
  std::optional<int64_t> end;
  bool all_day = false;
  // The calendar or reminder list name, matched exactly against the selections in RadarConfig.
  std::string source;
  RadarItemKind kind = RadarItemKind::event;

  // Defaulted equality compares every field, end and kind included.
  bool operator==(const RadarItem&) const = default;
};

struct RadarCalendar {
  std::string title;
  std::string account;

  bool operator==(const RadarCalendar&) const = default;
};

// Keep in step with json::Enum<AccessStatus> below, which spells these six values in the same
// order.
enum class AccessStatus : uint8_t {
  not_determined,
  restricted,
  denied,
  full_access,
  write_only,
  unsupported
};

// The defaults describe a platform without a calendar store: not supported, both kinds of access
// unsupported, Google supported but not connected.
struct RadarStatus {
  bool supported = false;
  AccessStatus events = AccessStatus::unsupported;
  AccessStatus reminders = AccessStatus::unsupported;
  bool google = false;
  bool google_supported = true;

  bool operator==(const RadarStatus&) const = default;
};

// This platform has no calendar store of its own: only the Google flag varies.
inline RadarStatus radar_status_for(bool google_connected) {
  // Only google is set, so supported stays false and both kinds of access stay unsupported.
  RadarStatus status;
  status.google = google_connected;
  return status;
}

// The reply of the items command: the kept entries, the status, and an optional refresh time and
// error.
struct RadarItemsReply {
  std::vector<RadarItem> items;
  RadarStatus status;
  std::optional<int64_t> refreshed_at;
  std::optional<std::string> error;
};

struct RadarCalendars {
  std::vector<RadarCalendar> events;
  std::vector<RadarCalendar> reminders;
};

std::string serialize_radar_status_json(const RadarStatus& status);
std::string serialize_radar_items_json(const RadarItemsReply& reply);
std::string serialize_radar_calendars_json(const RadarCalendars& calendars);

}  // namespace tolvik

// JSON spellings of the item kinds, listed in the enum's declaration order.
template <>
struct tolvik::json::Enum<tolvik::RadarItemKind> {
  static constexpr std::array<std::string_view, 2> names = {"event", "reminder"};
};

template <>
struct tolvik::json::Enum<tolvik::AccessStatus> {
  static constexpr std::array<std::string_view, 6> names = {
      "notDetermined", "restricted", "denied", "fullAccess", "writeOnly", "unsupported"};
};

template <>
struct tolvik::json::Record<tolvik::RadarItem> {
  static constexpr std::string_view name = "RadarItem";
  // Only end is declared optional; every other field is declared required.
  static constexpr auto fields = std::tuple{
      required("id", &RadarItem::id),          required("title", &RadarItem::title),
      required("date", &RadarItem::date),      optional("end", &RadarItem::end),
      required("allDay", &RadarItem::all_day), required("source", &RadarItem::source),
      required("kind", &RadarItem::kind),
  };
};

template <>
struct tolvik::json::Record<tolvik::RadarCalendar> {
  static constexpr std::string_view name = "RadarCalendar";
  static constexpr auto fields = std::tuple{
      required("title", &RadarCalendar::title),
      required("account", &RadarCalendar::account),
  };
};

// The keys are camelCase; for example, google_supported is written as googleSupported.
template <>
struct tolvik::json::Record<tolvik::RadarStatus> {
  static constexpr std::string_view name = "RadarStatus";
  static constexpr auto fields = std::tuple{
      required("supported", &RadarStatus::supported),
      required("events", &RadarStatus::events),
      required("reminders", &RadarStatus::reminders),
      required("google", &RadarStatus::google),
      required("googleSupported", &RadarStatus::google_supported),
  };
};

template <>
struct tolvik::json::Record<tolvik::RadarItemsReply> {
  static constexpr std::string_view name = "RadarItemsReply";
  // refreshedAt and error are declared written_as_null, so an absent value is still written as
  // null, unlike RadarItem's optional end.
  static constexpr auto fields = std::tuple{
      required("items", &RadarItemsReply::items),
      required("status", &RadarItemsReply::status),
      optional("refreshedAt", &RadarItemsReply::refreshed_at).written_as_null(),
      optional("error", &RadarItemsReply::error).written_as_null(),
  };
};

template <>
struct tolvik::json::Record<tolvik::RadarCalendars> {
  static constexpr std::string_view name = "RadarCalendars";
  static constexpr auto fields = std::tuple{
      required("events", &RadarCalendars::events),
      required("reminders", &RadarCalendars::reminders),
  };
};
