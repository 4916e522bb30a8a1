/*
 * Keeps present_ in step with whether the session bus has an owner for
 * org.kde.StatusNotifierWatcher, through a GLib name watch that lasts as long as the object.
 */
#include "platform/linux/tray_host.hpp"

#include <gio/gio.h>

namespace tolvik::linux_desktop {

TrayHostWatch::TrayHostWatch() {
  // These capture-free lambdas become C callbacks: the appeared callback sets the flag and the
  // vanished callback clears it.
  watch_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer data) {
        *static_cast<bool*>(data) = true;
      },
      [](GDBusConnection*, const char*, gpointer data) { *static_cast<bool*>(data) = false; },
      &present_, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
  g_bus_unwatch_name(watch_);
}

}  // namespace tolvik::linux_desktop
