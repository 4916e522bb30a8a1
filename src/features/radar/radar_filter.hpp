// The radar's filter and display order: which cached entries the settings and the time keep.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "features/radar/local_day.hpp"
#include "features/radar/radar_records.hpp"
#include "records/features.hpp"
#include "records/local_zone.hpp"

namespace tolvik {

// Trimmed, lower-cased keywords; blank entries dropped, order kept.
std::vector<std::string> collect_radar_keywords(const std::vector<std::string>& keywords);

struct RadarFilter {
  const RadarConfig& config;
  RadarWindow window;
  std::vector<std::string> keywords;
  int64_t now_ms = 0;
};

RadarFilter prepare_radar_filter(const RadarConfig& config, const LocalZone& zone, int64_t now_ms);

// `lowered_title` is the item's title lower-cased, when the caller has it already.
bool keep_radar_item(const RadarItem& item, const RadarFilter& filter,
                     const std::string* lowered_title = nullptr);

// The display order: date, then title bytes, then events before reminders.
bool radar_item_before(const RadarItem& a, const RadarItem& b);

// Copies of the kept items in display order. `lowered_titles`, when not empty, holds each item's
// lower-cased title.
std::vector<RadarItem> list_radar_items(const std::vector<RadarItem>& items,
                                        const RadarConfig& config, const LocalZone& zone,
                                        int64_t now_ms,
                                        std::span<const std::string> lowered_titles = {});

// The first item of that list, without building it.
std::optional<RadarItem> first_radar_item(const std::vector<RadarItem>& items,
                                          const RadarConfig& config, const LocalZone& zone,
                                          int64_t now_ms,
                                          std::span<const std::string> lowered_titles = {});

}  // namespace tolvik
