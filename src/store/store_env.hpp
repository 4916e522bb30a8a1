// StoreEnv: what the store needs of the world (disk, local time zone, clock), passed in explicitly.
#pragma once

#include <cstdint>
#include <functional>

#include "records/local_zone.hpp"
#include "store/file_system.hpp"

namespace tolvik {

// The current time in whole milliseconds since the Unix epoch.
using NowMs = std::function<std::int64_t()>;

// The system clock, fractions of a millisecond dropped.
std::int64_t system_now_ms();

struct StoreEnv {
  FileSystem& fs;
  const LocalZone& zone;
  NowMs now_ms;
};

}  // namespace tolvik
