/*
 * Reads GNOME Shell's idle time over the session bus on each sample and converts it to the
 * monotonic tick clock. The factory asks once up front, so a bus without a working monitor yields
 * no source.
 */
#include <gio/gio.h>

#include "platform/linux/mutter_idle.hpp"

#include <optional>

#include "platform/linux/monotonic_ticks.hpp"

namespace tolvik::linux_desktop {
namespace {

constexpr int kCallTimeoutMs = 2000;

// GNOME Shell's idle time in milliseconds, or none.
std::optional<std::uint64_t> ask_idle_time(GDBusConnection* bus) {
  GError* error = nullptr;
  // NO_AUTO_START means the monitor is only asked, never started; a reply of another type fails
  // just like no reply.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
      "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    g_error_free(error);
    return std::nullopt;
  }
  guint64 idle_ms = 0;
  g_variant_get(reply, "(t)", &idle_ms);
  g_variant_unref(reply);
  return idle_ms;
}

class MutterIdleSource : public IdleSource {
 public:
  explicit MutterIdleSource(GDBusConnection* bus) : bus_(bus) {}
  // Releases the reference that g_bus_get_sync took in the factory.
  ~MutterIdleSource() override { g_object_unref(bus_); }

  // The monitor counts the idle time itself, whatever the limit.
  std::optional<InputTicks> sample(std::chrono::milliseconds) override {
    const auto idle_ms = ask_idle_time(bus_);
    if (!idle_ms) return std::nullopt;
    const std::uint32_t now = monotonic_ticks();
    // The idle time is clamped to 32 bits, then subtracted with wrap: now 1000 and idle 3000 give
    // 4294965296, and now minus that is 3000 again.
    return InputTicks{now, now - static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                     *idle_ms, std::numeric_limits<std::uint32_t>::max()))};
  }

 private:
  GDBusConnection* bus_;
};

}  // namespace

std::unique_ptr<IdleSource> make_mutter_idle_source() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  if (!ask_idle_time(bus)) {
    g_object_unref(bus);
    return nullptr;
  }
  return std::make_unique<MutterIdleSource>(bus);
}

}  // namespace tolvik::linux_desktop
