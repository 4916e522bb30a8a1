/*
 * Reads the system clock as whole milliseconds since the epoch, for StoreEnv's clock.
 */
#include "store/store_env.hpp"

#include <chrono>

namespace tolvik {

std::int64_t system_now_ms() {
  const auto now = std::chrono::system_clock::now();
  return std::chrono::floor<std::chrono::milliseconds>(now).time_since_epoch().count();
}

}  // namespace tolvik
