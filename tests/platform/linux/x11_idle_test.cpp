// The idle time of the real X server: it grows while nothing is touched and input resets it.
#include "platform/linux/x11_idle.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/linux/desktop_app.hpp"

namespace tolvik::linux_desktop {
namespace {

using namespace std::chrono_literals;

TEST(X11IdleTime, GrowsWhileUntouchedAndInputResetsIt) {
  ASSERT_TRUE(open_display(nullptr, nullptr)) << "needs a display";
  const std::unique_ptr<IdleSource> source = make_x11_idle_source();
  // Sampled on a thread of its own, which opens the connection, as the runtime thread does.
  std::thread([&] {
    const auto idle_ms = [&]() -> std::int64_t {
      const auto ticks = source->sample(std::chrono::minutes(5));
      EXPECT_TRUE(ticks.has_value());
      return ticks ? static_cast<std::uint32_t>(ticks->now - ticks->last_input) : -1;
    };
    // Each move goes somewhere new: moving to where the pointer is would be no input.
    ASSERT_EQ(std::system("xdotool mousemove 11 17"), 0);
    const std::int64_t first = idle_ms();
    std::this_thread::sleep_for(400ms);
    const std::int64_t later = idle_ms();
    EXPECT_GE(later, first + 350);

    // After an input the idle time is at most the time since just before it, however busy the
    // machine (give or take a millisecond on each clock); without a reset it would be longer.
    for (const char* input : {"xdotool mousemove 230 140", "xdotool key shift"}) {
      SCOPED_TRACE(input);
      std::this_thread::sleep_for(400ms);
      const auto before = std::chrono::steady_clock::now();
      ASSERT_EQ(std::system(input), 0);
      const std::int64_t idle = idle_ms();
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - before);
      EXPECT_LE(idle, since.count() + 2);
    }
  }).join();
}

}  // namespace
}  // namespace tolvik::linux_desktop
