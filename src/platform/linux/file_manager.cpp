#include "platform/linux/file_manager.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/linux/gui_thread.hpp"
#include "platform/posix/open_folder.hpp"

namespace tolvik::linux_desktop {
namespace {

// The file manager's window may take the focus for the user's latest action (a click in our
// window); on X an id of the form "_TIME<timestamp>" carries that action's time.
std::string startup_id() {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    return "_TIME" + std::to_string(gdk_x11_display_get_user_time(display));
  }
  return "";
}

bool service_missing(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE);
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Path> item(static_cast<Path*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) g_variant_unref(reply);
  // Any other failure is the file manager's own (it may still be starting): not tried twice.
  if (error && service_missing(error)) show_in_file_manager(*item);
  if (error) g_error_free(error);
}

}  // namespace

void show_item_in_file_manager(const Path& item) {
  run_on_gui([item] {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    gchar* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
    if (!bus || !uri) {
      if (bus) g_object_unref(bus);
      g_free(uri);
      show_in_file_manager(item);
      return;
    }
    const gchar* uris[] = {uri, nullptr};
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, startup_id().c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_shown, new Path(item));
    g_free(uri);
    g_object_unref(bus);
  });
}

}  // namespace tolvik::linux_desktop
