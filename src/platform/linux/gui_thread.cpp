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
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted,
                             new std::function<void()>(std::move(work)), free_posted);
}

}  // namespace tolvik::linux_desktop
