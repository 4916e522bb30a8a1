#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "platform/linux/wayland_idle.hpp"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/monotonic_ticks.hpp"

namespace tolvik::linux_desktop {
namespace {

// The compositor does not tell the idle time; it tells when input has stopped for a timeout we
// choose ("idled") and when it starts again ("resumed"). With the away limit as the timeout, that
// answers the one question the away rules ask of a sample: has input stopped for the limit, and
// since when. So a sample reads:
// - idled: the last input lay the timeout before the event arrived, and the idle time grows from
//   there, as the away rules expect while someone is away;
// - otherwise: no idle time. It is below the limit, where its exact value decides nothing, and it
//   falls back to zero after an absence, which is how the rules see the user return.
// A new limit takes a new notification, whose timeout starts counting when it is made; the first
// sample of a focus session makes it, so idle time from before the session does not count here.
class WaylandIdleSource : public IdleSource {
 public:
  ~WaylandIdleSource() override {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(lock_);
        stopping_ = true;
      }
      wake();
      thread_.join();
    }
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (notifier_) ext_idle_notifier_v1_destroy(notifier_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
    if (wake_fd_ >= 0) close(wake_fd_);
  }

  static std::unique_ptr<WaylandIdleSource> connect() {
    std::unique_ptr<WaylandIdleSource> source(new WaylandIdleSource);
    source->display_ = wl_display_connect(nullptr);
    if (!source->display_) return nullptr;
    source->registry_ = wl_display_get_registry(source->display_);
    wl_registry_add_listener(source->registry_, &kRegistryListener, source.get());
    if (wl_display_roundtrip(source->display_) < 0) return nullptr;
    if (!source->seat_ || !source->notifier_) return nullptr;
    source->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (source->wake_fd_ < 0) return nullptr;
    // From here on the thread alone talks to the compositor.
    source->thread_ = std::thread([raw = source.get()] { raw->run(); });
    return source;
  }

  std::optional<InputTicks> sample(std::chrono::milliseconds away_after) override {
    const auto timeout = static_cast<std::uint32_t>(
        std::clamp<std::chrono::milliseconds::rep>(away_after.count(), 0, UINT32_MAX));
    std::lock_guard lock(lock_);
    if (lost_) return std::nullopt;
    const std::uint32_t now = monotonic_ticks();
    if (wanted_timeout_ != timeout) {
      wanted_timeout_ = timeout;
      last_input_.reset();
      wake();
    }
    return InputTicks{now, last_input_.value_or(now)};
  }

 private:
  WaylandIdleSource() = default;

  static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t) {
    auto* self = static_cast<WaylandIdleSource*>(data);
    if (!self->seat_ && std::strcmp(interface, wl_seat_interface.name) == 0) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (!self->notifier_ &&
               std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
      self->notifier_ = static_cast<ext_idle_notifier_v1*>(
          wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    }
  }
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

  static void on_idled(void* data, ext_idle_notification_v1* notification) {
    auto* self = static_cast<WaylandIdleSource*>(data);
    if (notification != self->notification_) return;
    std::lock_guard lock(self->lock_);
    self->last_input_ = monotonic_ticks() - self->watched_timeout_;
  }
  static void on_resumed(void* data, ext_idle_notification_v1* notification) {
    auto* self = static_cast<WaylandIdleSource*>(data);
    if (notification != self->notification_) return;
    std::lock_guard lock(self->lock_);
    self->last_input_.reset();
  }
  static constexpr ext_idle_notification_v1_listener kNotificationListener{on_idled, on_resumed};

  void wake() {
    const std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
  }

  // On the thread: a notification for the timeout last asked for.
  void follow_wanted_timeout() {
    std::optional<std::uint32_t> wanted;
    {
      std::lock_guard lock(lock_);
      wanted = wanted_timeout_;
    }
    if (!wanted || (notification_ && *wanted == watched_timeout_)) return;
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, *wanted, seat_);
    ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
    std::lock_guard lock(lock_);
    watched_timeout_ = *wanted;
    last_input_.reset();
  }

  // Reads the compositor's events as they come, so that each "idled" is timed when it arrives.
  void run() {
    pollfd watched[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    for (;;) {
      {
        std::lock_guard lock(lock_);
        if (stopping_) return;
      }
      follow_wanted_timeout();
      while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) return lose();
      }
      wl_display_flush(display_);
      if (poll(watched, 2, -1) < 0 && errno != EINTR) {
        wl_display_cancel_read(display_);
        return lose();
      }
      if (watched[0].revents) {
        if (wl_display_read_events(display_) < 0) return lose();
      } else {
        wl_display_cancel_read(display_);
      }
      if (wl_display_dispatch_pending(display_) < 0) return lose();
      if (watched[1].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!read(wake_fd_, &count, sizeof count);
      }
    }
  }

  // The compositor went away: no more samples.
  void lose() {
    std::lock_guard lock(lock_);
    lost_ = true;
  }

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* notifier_ = nullptr;
  ext_idle_notification_v1* notification_ = nullptr;  // the thread's
  int wake_fd_ = -1;
  std::thread thread_;

  std::mutex lock_;
  std::uint32_t watched_timeout_ = 0;  // of notification_
  std::optional<std::uint32_t> wanted_timeout_;
  std::optional<std::uint32_t> last_input_;  // set while idled
  bool lost_ = false;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> make_wayland_idle_source() {
  return WaylandIdleSource::connect();
}

}  // namespace tolvik::linux_desktop
