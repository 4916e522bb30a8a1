/*
 * Decides which cached radar entries the settings and the current time keep, and puts them in
 * display order. prepare_radar_filter gathers the config, the day window from radar_window and the
 * lower-cased keywords once, so keep_radar_item can then be called for each item. list_radar_items
 * filters and stable-sorts with radar_item_before. first_radar_item applies the same rules to find
 * the earliest kept item without copying the others. Callers may pass lower-cased titles at the
 * same indexes as the items, which saves lower-casing each title again.
 */
#include "features/radar/radar_filter.hpp"

#include <algorithm>

#include "features/radar/unicode_case.hpp"
#include "records/validate.hpp"
#include "store/local_clock.hpp"

namespace tolvik {
namespace {

// An empty selection keeps every source; otherwise the source must equal an entry exactly, so
// "work" does not match "Work".
bool listed(const std::vector<std::string>& selection, const std::string& source) {
  return selection.empty() ||
         std::find(selection.begin(), selection.end(), source) != selection.end();
}

// Keywords arrive lower-cased from collect_radar_keywords, so a substring test on the lower-cased
// title ignores case; one hit is enough.
bool matches_keywords(const RadarItem& item, const RadarFilter& filter,
                      const std::string* lowered_title) {
  if (filter.keywords.empty()) return true;
  std::string own;
  if (!lowered_title) {
    own = to_lower_unicode(item.title);
    lowered_title = &own;
  }
  return std::any_of(filter.keywords.begin(), filter.keywords.end(), [&](const std::string& word) {
    return lowered_title->find(word) != std::string::npos;
  });
}

// A span shorter than the items gives null for the remaining indexes, and keep_radar_item then
// lowers those titles itself.
const std::string* lowered_at(std::span<const std::string> lowered, size_t index) {
  return index < lowered.size() ? &lowered[index] : nullptr;
}

}  // namespace

std::vector<std::string> collect_radar_keywords(const std::vector<std::string>& keywords) {
  std::vector<std::string> out;
  for (const std::string& keyword : keywords) {
    // Trimming first lets a blank keyword become empty and be dropped; an empty keyword would be
    // found in every title.
    std::string lowered = to_lower_unicode(trim_unicode_whitespace(keyword));
    if (!lowered.empty()) out.push_back(std::move(lowered));
  }
  return out;
}

RadarFilter prepare_radar_filter(const RadarConfig& config, const LocalZone& zone, int64_t now_ms) {
  return RadarFilter{config, radar_window(zone, local_day_of(zone, now_ms), config),
                     collect_radar_keywords(config.keywords), now_ms};
}

bool keep_radar_item(const RadarItem& item, const RadarFilter& filter,
                     const std::string* lowered_title) {
  const RadarConfig& config = filter.config;
  const RadarWindow& window = filter.window;
  // Reminders skip the keywords and the now cut-off: they stay from overdue_start through end,
  // both bounds included.
  if (item.kind == RadarItemKind::reminder) {
    if (!config.include_reminders) return false;
    if (!listed(config.reminder_lists, item.source)) return false;
    return window.overdue_start <= item.date && item.date <= window.end;
  }
  if (!listed(config.calendars, item.source)) return false;
  if (!matches_keywords(item, filter, lowered_title)) return false;
  if (item.date >= window.end) return false;
  // Without an end, the start is the last moment, so a timed event with no end drops out once its
  // start time has come.
  const int64_t last = item.end.value_or(item.date);
  // An all-day event stays for the whole of its last day.
  if (!item.all_day && last <= filter.now_ms) return false;
  return last >= window.start;
}

bool radar_item_before(const RadarItem& a, const RadarItem& b) {
  if (a.date != b.date) return a.date < b.date;
  // std::string compares bytes as unsigned char, which is UTF-8 code point order.
  if (const int titles = a.title.compare(b.title); titles != 0) return titles < 0;
  return a.kind < b.kind;
}

std::vector<RadarItem> list_radar_items(const std::vector<RadarItem>& items,
                                        const RadarConfig& config, const LocalZone& zone,
                                        int64_t now_ms,
                                        std::span<const std::string> lowered_titles) {
  const RadarFilter filter = prepare_radar_filter(config, zone, now_ms);
  std::vector<RadarItem> kept;
  for (size_t i = 0; i < items.size(); ++i) {
    if (keep_radar_item(items[i], filter, lowered_at(lowered_titles, i))) kept.push_back(items[i]);
  }
  // Stable, so items equal in date, title and kind keep their cache order.
  std::stable_sort(kept.begin(), kept.end(), radar_item_before);
  return kept;
}

std::optional<RadarItem> first_radar_item(const std::vector<RadarItem>& items,
                                          const RadarConfig& config, const LocalZone& zone,
                                          int64_t now_ms,
                                          std::span<const std::string> lowered_titles) {
  const RadarFilter filter = prepare_radar_filter(config, zone, now_ms);
  const RadarItem* first = nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    const RadarItem& item = items[i];
    // Strictly before: of equal items the earlier in the cache wins, as the stable sort keeps it.
    if (first && !radar_item_before(item, *first)) continue;
    // The filter runs only for items that would become the new first.
    if (keep_radar_item(item, filter, lowered_at(lowered_titles, i))) first = &item;
  }
  if (!first) return std::nullopt;
  return *first;
}

}  // namespace tolvik
