/*
 * Runs a small Wayland server on its own thread for tests. It offers a seat with no input devices
 * and, when asked, the ext-idle-notify-v1 notifier, on a socket that libwayland names. Only the
 * loop thread touches the display: each public method packs its work into a task, queues it under
 * a lock, wakes the loop through an eventfd and blocks until the task has run. Notifications that
 * clients create are kept with their timeouts and removed when their resource is destroyed; the
 * test reads them or sends idled and resumed through the same queue. The destructor stops the loop
 * through that queue, joins it, then tears down clients and display.
 */
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-server.h>

#include "ext-idle-notify-v1-server-protocol.h"
#include "platform/linux/idle_compositor.hpp"

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tolvik::testing {

struct IdleCompositor::Impl {
  struct Notification {
    wl_resource* resource;
    std::uint32_t timeout;
  };

  wl_display* display = nullptr;
  std::string socket;
  // Read and changed only on the loop thread; other threads reach it only through call.
  std::vector<Notification> notifications;  // the loop thread's
  // Written by call and read by on_wake; nonblocking, so a read never stalls the loop.
  int wake_fd = -1;
  // Set only by queued work, which runs on the loop thread, so the loop's check needs no lock.
  bool stopping = false;  // the loop thread's
  std::mutex queue_lock;
  std::deque<std::function<void()>> queue;
  std::thread loop;

  // Runs work on the loop thread, which alone touches the display, and waits for it.
  template <class Work>
  auto call(Work work) {
    // The queued lambda holds task by reference. That stays valid because this function blocks on
    // result.get() until the task has run, and any exception from work comes back through the
    // future.
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    {
      std::lock_guard lock(queue_lock);
      queue.emplace_back([&task] { task(); });
    }
    const std::uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
    return result.get();
  }

  static int on_wake(int fd, std::uint32_t, void* data) {
    auto* self = static_cast<Impl*>(data);
    // Reading resets the counter to zero, so the fd stays quiet until the next write.
    std::uint64_t count = 0;
    (void)!read(fd, &count, sizeof count);
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(self->queue_lock);
      // Swapped out under the lock and run without it, so callers can queue new work while this
      // batch runs; that work gets its own wakeup.
      work.swap(self->queue);
    }
    for (auto& item : work) item();
    // Flushes at once, so events the work sent reach the clients without waiting for the next
    // dispatch.
    wl_display_flush_clients(self->display);
    return 0;
  }

  static void destroy_resource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

  // Runs whenever a notification resource is destroyed, whether the client asked or disconnected,
  // so the list never keeps a dead resource.
  static void forget_notification(wl_resource* resource) {
    auto* self = static_cast<Impl*>(wl_resource_get_user_data(resource));
    std::erase_if(self->notifications,
                  [&](const Notification& held) { return held.resource == resource; });
  }

  static void get_idle_notification(wl_client* client, wl_resource* notifier, std::uint32_t id,
                                    std::uint32_t timeout, wl_resource*) {
    static const struct ext_idle_notification_v1_interface implementation { destroy_resource };
    auto* self = static_cast<Impl*>(wl_resource_get_user_data(notifier));
    // The notification takes the notifier's version, and the client's own id for it.
    wl_resource* resource = wl_resource_create(client, &ext_idle_notification_v1_interface,
                                               wl_resource_get_version(notifier), id);
    // Impl is the user data, so forget_notification can find the list.
    wl_resource_set_implementation(resource, &implementation, self, forget_notification);
    // Stored with the timeout the client asked for; the seat argument is not used.
    self->notifications.push_back({resource, timeout});
  }

  static void bind_notifier(wl_client* client, void* data, std::uint32_t version,
                            std::uint32_t id) {
    static const struct ext_idle_notifier_v1_interface implementation {
      destroy_resource, get_idle_notification
    };
    wl_resource* resource =
        wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
    // The notifier's resource gets no destroy callback, as notifiers are not tracked.
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  static void bind_seat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    // No input devices: the client never asks for any.
    wl_resource* resource =
        wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, nullptr, nullptr, nullptr);
    // Capabilities 0: no pointer, keyboard or touch.
    wl_seat_send_capabilities(resource, 0);
  }
};

IdleCompositor::IdleCompositor(bool offer_idle_notifier) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.display = wl_display_create();
  // libwayland picks a free socket name in XDG_RUNTIME_DIR.
  const char* socket = impl.display ? wl_display_add_socket_auto(impl.display) : nullptr;
  impl.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Throws when either the socket or the eventfd could not be made.
  if (!socket || impl.wake_fd < 0) throw std::runtime_error("no compositor socket");
  impl.socket = socket;
  // The seat is always offered; the notifier only when asked.
  wl_global_create(impl.display, &wl_seat_interface, 1, nullptr, Impl::bind_seat);
  if (offer_idle_notifier) {
    wl_global_create(impl.display, &ext_idle_notifier_v1_interface, 1, &impl, Impl::bind_notifier);
  }
  wl_event_loop* loop = wl_display_get_event_loop(impl.display);
  wl_event_loop_add_fd(loop, impl.wake_fd, WL_EVENT_READABLE, Impl::on_wake, &impl);
  // impl sits behind a unique_ptr, so the thread's reference stays valid. Dispatch waits with no
  // timeout, sleeping until a client or the wake fd has something.
  impl.loop = std::thread([&impl, loop] {
    while (!impl.stopping) {
      wl_event_loop_dispatch(loop, -1);
      wl_display_flush_clients(impl.display);
    }
  });
}

IdleCompositor::~IdleCompositor() {
  // stopping is set through the queue, so the loop leaves its while as soon as that dispatch
  // returns. After the join no thread touches the display, and it can be torn down here.
  impl_->call([this] { impl_->stopping = true; });
  impl_->loop.join();
  wl_display_destroy_clients(impl_->display);
  wl_display_destroy(impl_->display);
  close(impl_->wake_fd);
}

const std::string& IdleCompositor::socket() const {
  return impl_->socket;
}

std::vector<std::uint32_t> IdleCompositor::notifications() {
  return impl_->call([this] {
    std::vector<std::uint32_t> timeouts;
    // Kept in creation order: push_back appends, and erase_if keeps the order of the rest.
    for (const auto& held : impl_->notifications) timeouts.push_back(held.timeout);
    return timeouts;
  });
}

void IdleCompositor::send_idled() {
  impl_->call([this] {
    // Every held notification gets idled, whatever its timeout.
    for (const auto& held : impl_->notifications)
      ext_idle_notification_v1_send_idled(held.resource);
  });
}

void IdleCompositor::send_resumed() {
  impl_->call([this] {
    for (const auto& held : impl_->notifications) {
      ext_idle_notification_v1_send_resumed(held.resource);
    }
  });
}

}  // namespace tolvik::testing
