#include "platform/linux/gui_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace tolvik::linux_desktop {
namespace {

std::atomic<std::thread::id> gui_thread_id{};

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_gui_thread() {
  gui_thread_id = std::this_thread::get_id();
}

bool on_gui_thread() {
  return gui_thread_id.load() == std::this_thread::get_id();
}

void run_on_gui(std::function<void()> work) {
  if (on_gui_thread()) {
    work();
    return;
  }
  // Always queued: invoking on the context would run the work right here whenever the GUI
  // thread is not inside its loop (during start-up, say), off the thread GTK belongs to.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                  free_posted);
}

}  // namespace tolvik::linux_desktop
