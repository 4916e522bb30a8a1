#include "platform/linux/notifier.hpp"

#include <libnotify/notify.h>
#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tolvik::linux_desktop {
namespace {

// The standard sound theme's name for the sound our notices call "Glass".
const char* sound_theme_name(const std::string& sound) {
  return sound == "Glass" ? "message-new-instant" : nullptr;
}

struct Request {
  std::string title;
  std::string body;
  std::string sound;
  Notifier::Done done;
};

// Shared with the worker, which may outlive the notifier while a call hangs.
struct Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Request> requests;
  bool closed = false;
};

Status show_now(const std::string& app_name, const std::string& icon, const Request& request) {
  if (!notify_is_initted() && !notify_init(app_name.c_str())) {
    return fail("The notification service could not be reached");
  }
  NotifyNotification* notice =
      notify_notification_new(request.title.c_str(), request.body.c_str(), icon.c_str());
  if (const char* name = sound_theme_name(request.sound)) {
    notify_notification_set_hint_string(notice, "sound-name", name);
  }
  GError* error = nullptr;
  const bool shown = notify_notification_show(notice, &error);
  g_object_unref(notice);
  if (shown) return {};
  std::string message = error ? error->message : "The notification could not be shown";
  if (error) g_error_free(error);
  return fail(std::move(message));
}

void serve(const std::shared_ptr<Queue>& queue, const std::string& app_name,
           const std::string& icon) {
  for (;;) {
    Request request;
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->closed || !queue->requests.empty(); });
      if (queue->requests.empty()) return;
      request = std::move(queue->requests.front());
      queue->requests.pop_front();
    }
    const Status shown = show_now(app_name, icon, request);
    if (request.done) request.done(shown);
  }
}

// libnotify waits for the service's answer, up to D-Bus's 25 s when the service hangs (a frozen
// desktop shell): its calls run on a thread of their own, one at a time, so that no caller waits.
class LibnotifyNotifier : public Notifier {
 public:
  LibnotifyNotifier(std::string app_name, std::string icon)
      : app_name_(std::move(app_name)), icon_(std::move(icon)) {}

  ~LibnotifyNotifier() override {
    {
      std::lock_guard lock(queue_->mutex);
      queue_->closed = true;
    }
    queue_->wake.notify_one();
  }

  void show(const std::string& title, const std::string& body, const std::string& sound,
            Done done) override {
    std::call_once(started_, [this] {
      std::thread([queue = queue_, app_name = app_name_, icon = icon_] {
        pthread_setname_np(pthread_self(), "tolvik-notices");
        serve(queue, app_name, icon);
      }).detach();
    });
    {
      std::lock_guard lock(queue_->mutex);
      queue_->requests.push_back({title, body, sound, std::move(done)});
    }
    queue_->wake.notify_one();
  }

 private:
  std::string app_name_;
  std::string icon_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  std::once_flag started_;
};

}  // namespace

std::shared_ptr<Notifier> make_desktop_notifier(const std::string& app_name,
                                                const std::string& icon) {
  return std::make_shared<LibnotifyNotifier>(app_name, icon);
}

}  // namespace tolvik::linux_desktop
