// Running work on the GUI thread: at once when already there, else queued for its main loop.
#pragma once

#include <functional>
#include <future>

namespace tolvik::linux_desktop {

// Marks the calling thread as the GUI thread (the one that runs the main loop).
void mark_gui_thread();
bool on_gui_thread();

// Runs the work on the GUI thread without waiting for it: inline only when called there.
void run_on_gui(std::function<void()> work);

// Runs the work on the GUI thread and waits for its result.
template <class F>
auto call_on_gui(F work) -> decltype(work()) {
  if (on_gui_thread()) return work();
  using R = decltype(work());
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
  auto result = task->get_future();
  run_on_gui([task] { (*task)(); });
  return result.get();
}

}  // namespace tolvik::linux_desktop
