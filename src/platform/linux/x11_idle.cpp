#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro; ours is a type

#include "platform/linux/x11_idle.hpp"

#include <optional>
#include <string>

#include "platform/linux/monotonic_ticks.hpp"

namespace tolvik::linux_desktop {
namespace {

class X11IdleSource : public IdleSource {
 public:
  explicit X11IdleSource(std::optional<std::string> display_name)
      : display_name_(std::move(display_name)) {}
  ~X11IdleSource() override {
    if (info_) XFree(info_);
    if (display_) XCloseDisplay(display_);
  }

  // The extension counts the idle time itself, whatever the limit.
  std::optional<InputTicks> sample(std::chrono::milliseconds) override {
    if (!open()) return std::nullopt;
    if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return std::nullopt;
    // The extension tells the idle time; as ticks, the last input lies that far back.
    const std::uint32_t now = monotonic_ticks();
    return InputTicks{now, now - static_cast<std::uint32_t>(info_->idle)};
  }

 private:
  // One try only: a display that has no extension will not grow one.
  bool open() {
    if (tried_) return display_ && info_;
    tried_ = true;
    if (!display_name_) return false;
    display_ = XOpenDisplay(display_name_->c_str());
    if (!display_) return false;
    int event_base = 0;
    int error_base = 0;
    if (!XScreenSaverQueryExtension(display_, &event_base, &error_base)) return false;
    info_ = XScreenSaverAllocInfo();
    return info_ != nullptr;
  }

  std::optional<std::string> display_name_;
  bool tried_ = false;
  Display* display_ = nullptr;
  XScreenSaverInfo* info_ = nullptr;
};

}  // namespace

std::unique_ptr<IdleSource> make_x11_idle_source() {
  std::optional<std::string> name;
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) name = gdk_display_get_name(display);
  return std::make_unique<X11IdleSource>(std::move(name));
}

}  // namespace tolvik::linux_desktop
