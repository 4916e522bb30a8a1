/*
 * Turns the three radar records into compact JSON, using the field names declared for them in the
 * header.
 */
#include "features/radar/radar_records.hpp"

namespace tolvik {

std::string serialize_radar_status_json(const RadarStatus& status) {
  return json::to_compact(status);
}

std::string serialize_radar_items_json(const RadarItemsReply& reply) {
  return json::to_compact(reply);
}

std::string serialize_radar_calendars_json(const RadarCalendars& calendars) {
  return json::to_compact(calendars);
}

}  // namespace tolvik
