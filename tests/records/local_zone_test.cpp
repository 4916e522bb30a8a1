/*
 * Checks the Berlin zone's local-time lookup in its three cases: one fixed offset in winter, a
 * skipped hour in spring and a repeated hour in autumn. It also checks that converting from UTC
 * applies the summer offset, and that an unknown zone name comes back as a failed result.
 */
#include "records/local_zone.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using date::local_days;
using date::sys_days;
using std::chrono::hours;
using std::chrono::minutes;
using Kind = LocalTimeInfo::Kind;

TEST(LocalZone, BerlinGapAndOverlap) {
  auto zone = named_zone("Europe/Berlin");
  ASSERT_TRUE(zone.ok()) << zone.error();
  struct Case {
    const char* name;
    date::local_seconds local;
    Kind kind;
    // Offsets from UTC. For the spring gap they are 1h then 2h, and for the autumn overlap 2h then
    // 1h, so the order follows the change.
    hours first, second;
  } cases[] = {
      {"winter", local_days{date::year{2026} / 1 / 15} + hours{12}, Kind::unique, hours{1}, hours{1}},
      {"spring gap", local_days{date::year{2026} / 3 / 29} + hours{2} + minutes{30}, Kind::nonexistent,
       hours{1}, hours{2}},
      {"autumn overlap", local_days{date::year{2026} / 10 / 25} + hours{2} + minutes{30},
       Kind::ambiguous, hours{2}, hours{1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LocalTimeInfo info = (*zone)->lookup(c.local);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.first, c.first);
    EXPECT_EQ(info.second, c.second);
  }
  // 10:00 UTC on 1 July plus the summer offset of 2 hours gives 12:00 local.
  const auto summer_noon_utc = sys_days{date::year{2026} / 7 / 1} + hours{10};
  EXPECT_EQ((*zone)->to_local(summer_noon_utc),
            local_days{date::year{2026} / 7 / 1} + hours{12});
}

TEST(LocalZone, UnknownNameIsAFailureNotACrash) {
  EXPECT_FALSE(named_zone("Nowhere/Atlantis").ok());
}

}  // namespace
}  // namespace tolvik
