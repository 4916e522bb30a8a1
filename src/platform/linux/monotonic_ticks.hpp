// The input clock's tick count: monotonic milliseconds as a 32-bit counter that wraps.
#pragma once

#include <time.h>

#include <cstdint>

namespace tolvik::linux_desktop {

inline std::uint32_t monotonic_ticks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000);
}

}  // namespace tolvik::linux_desktop
