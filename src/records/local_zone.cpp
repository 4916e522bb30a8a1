/*
 * Provides two LocalZone implementations: one that asks the date library's time zone database, and
 * one with a single constant offset. system_zone builds its zone once, on the first call, and
 * returns the same object for the rest of the program. It falls back to UTC when the machine's
 * zone cannot be read. named_zone turns the database's lookup exception into a failed Result
 * carrying the library's message.
 */
#include "records/local_zone.hpp"

#include <date/tz.h>

#include <string>

namespace tolvik {
namespace {

class TzdbZone final : public LocalZone {
 public:
  explicit TzdbZone(const date::time_zone* zone) : zone_(zone) {}

  std::chrono::seconds offset_at(date::sys_seconds instant) const override {
    return zone_->get_info(instant).offset;
  }

  LocalTimeInfo lookup(date::local_seconds local) const override {
    const date::local_info info = zone_->get_info(local);
    LocalTimeInfo out;
    out.first = info.first.offset;
    // For a unique time both offsets are set to the one offset, as LocalTimeInfo requires. For a
    // gap or an overlap they are the offsets before and after the transition.
    out.second = info.result == date::local_info::unique ? info.first.offset : info.second.offset;
    // Any result that is neither unique nor nonexistent is reported as ambiguous.
    out.kind = info.result == date::local_info::unique        ? LocalTimeInfo::Kind::unique
               : info.result == date::local_info::nonexistent ? LocalTimeInfo::Kind::nonexistent
                                                              : LocalTimeInfo::Kind::ambiguous;
    return out;
  }

 private:
  // Points into the database and is never deleted here.
  const date::time_zone* zone_;
};

class FixedZone final : public LocalZone {
 public:
  explicit FixedZone(std::chrono::seconds offset) : offset_(offset) {}
  std::chrono::seconds offset_at(date::sys_seconds) const override { return offset_; }
  LocalTimeInfo lookup(date::local_seconds) const override {
    return {LocalTimeInfo::Kind::unique, offset_, offset_};
  }

 private:
  std::chrono::seconds offset_;
};

}  // namespace

const LocalZone& system_zone() {
  // A machine without a readable zone database still runs, in UTC.
  static const std::unique_ptr<LocalZone> zone = []() -> std::unique_ptr<LocalZone> {
    try {
      return std::make_unique<TzdbZone>(date::current_zone());
    } catch (const std::exception&) {
      return std::make_unique<FixedZone>(std::chrono::seconds{0});
    }
  }();
  return *zone;
}

Result<std::unique_ptr<LocalZone>> named_zone(std::string_view name) {
  try {
    // locate_zone throws for a name the database lacks.
    return std::unique_ptr<LocalZone>(std::make_unique<TzdbZone>(date::locate_zone(name)));
  } catch (const std::exception& e) {
    return fail("Unknown time zone " + std::string(name) + ": " + e.what());
  }
}

std::unique_ptr<LocalZone> fixed_zone(std::chrono::seconds offset) {
  return std::make_unique<FixedZone>(offset);
}

}  // namespace tolvik
