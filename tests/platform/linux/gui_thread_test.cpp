// Work handed to the GUI thread runs there, whether or not its main loop is running yet.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/linux/gui_thread.hpp"

namespace tolvik::linux_desktop {
namespace {

// Iterates the default context (as the GUI thread's loop would) until the flag is set.
void iterate_until(const std::atomic<bool>& done) {
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(GuiThread, WorkFromAWorkerWaitsForTheGuiThreadEvenBeforeItsLoopRuns) {
  mark_gui_thread();
  const std::thread::id gui = std::this_thread::get_id();

  // The worker posts while the GUI thread is busy elsewhere and owns no running loop.
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread([&] {
    run_on_gui([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  }).join();
  EXPECT_FALSE(ran) << "the work ran on the worker that posted it";
  iterate_until(ran);
  EXPECT_TRUE(ran);
  EXPECT_EQ(ran_on, gui);

  // A worker that waits for an answer gets it from the GUI thread.
  std::atomic<bool> answered{false};
  auto answer = std::async(std::launch::async, [&] {
    const auto where = call_on_gui([] { return std::this_thread::get_id(); });
    answered = true;
    return where;
  });
  iterate_until(answered);
  EXPECT_EQ(answer.get(), gui);
}

TEST(GuiThread, WorkOnTheGuiThreadRunsAtOnce) {
  mark_gui_thread();
  bool ran = false;
  run_on_gui([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(call_on_gui([] { return 7; }), 7);
}

}  // namespace
}  // namespace tolvik::linux_desktop
