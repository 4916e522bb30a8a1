#include "platform/linux/notifier.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace tolvik::linux_desktop {
namespace {

// The standard sound theme's name for the sound our notices call "Glass".
const char* sound_theme_name(const std::string& sound) {
  return sound == "Glass" ? "message-new-instant" : nullptr;
}

class LibnotifyNotifier : public Notifier {
 public:
  LibnotifyNotifier(std::string app_name, std::string icon)
      : app_name_(std::move(app_name)), icon_(std::move(icon)) {}

  Status show(const std::string& title, const std::string& body,
              const std::string& sound) override {
    // libnotify keeps one connection for the process; its calls are not made concurrently.
    std::lock_guard lock(mutex_);
    if (!notify_is_initted() && !notify_init(app_name_.c_str())) {
      return fail("The notification service could not be reached");
    }
    NotifyNotification* notice =
        notify_notification_new(title.c_str(), body.c_str(), icon_.c_str());
    if (const char* name = sound_theme_name(sound)) {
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

 private:
  std::mutex mutex_;
  std::string app_name_;
  std::string icon_;
};

}  // namespace

std::shared_ptr<Notifier> make_desktop_notifier(const std::string& app_name,
                                                const std::string& icon) {
  return std::make_shared<LibnotifyNotifier>(app_name, icon);
}

}  // namespace tolvik::linux_desktop
