#include "platform/linux/single_instance.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tolvik::linux_desktop {
namespace {

constexpr char kInterface[] = "org.freedesktop.Application";
constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";
constexpr int kCallTimeoutMs = 10000;

enum class Claim { owned, taken, failed };

// The object path the standard derives from the name: dots become slashes.
std::string object_path(const std::string& bus_name) {
  std::string path = "/";
  for (char c : bus_name) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

std::string startup_id(GVariant* platform_data) {
  for (const char* key : {"activation-token", "desktop-startup-id"}) {
    const char* id = nullptr;
    if (g_variant_lookup(platform_data, key, "&s", &id) && id && *id) return id;
  }
  return "";
}

// What the launcher handed this start, for the running copy to bring its window forward with.
GVariant* this_start_platform_data() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [key, variable] : {std::pair{"activation-token", "XDG_ACTIVATION_TOKEN"},
                                      std::pair{"desktop-startup-id", "DESKTOP_STARTUP_ID"}}) {
    if (const char* value = std::getenv(variable); value && *value) {
      g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(value));
    }
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

struct SingleInstance::Impl {
  GDBusConnection* bus = nullptr;
  std::string name;
  std::string path;
  OnActivate on_activate;
  guint registration = 0;
  bool first = true;

  static void on_method_call(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (g_strcmp0(method, "Activate") != 0) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.UnknownMethod", "Only Activate is offered");
      return;
    }
    GVariant* platform_data = g_variant_get_child_value(parameters, 0);
    const std::string id = startup_id(platform_data);
    g_variant_unref(platform_data);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->on_activate) self->on_activate(id);
  }

  Claim request_name() const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
      g_error_free(error);
      return Claim::failed;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // 1: now the primary owner; 4: already was.
    return answer == 1 || answer == 4 ? Claim::owned : Claim::taken;
  }

  // False when the owner went away meanwhile, so the name is free again: also when it went while
  // asked (a copy that was quitting), which the bus answers with NoReply.
  bool activate_owner() const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, name.c_str(), path.c_str(), kInterface, "Activate",
        g_variant_new("(@a{sv})", this_start_platform_data()), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (reply) {
      g_variant_unref(reply);
      return true;
    }
    const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
    g_error_free(error);
    return !gone;
  }
};

SingleInstance::SingleInstance(const std::string& bus_name, OnActivate on_activate)
    : impl_(std::make_unique<Impl>()) {
  Impl& self = *impl_;
  self.name = bus_name;
  self.path = object_path(bus_name);
  self.on_activate = std::move(on_activate);
  self.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!self.bus) return;

  // Offered before the name is claimed, so a start that finds the name finds the object too.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{&Impl::on_method_call, nullptr, nullptr, {}};
  self.registration = g_dbus_connection_register_object(
      self.bus, self.path.c_str(), node->interfaces[0], &vtable, &self, nullptr, nullptr);
  g_dbus_node_info_unref(node);

  // Two rounds: a copy that is just ending may hold the name while it is asked to show itself.
  for (int round = 0; round < 2; ++round) {
    const Claim claim = self.request_name();
    if (claim != Claim::taken) return;  // owned, or a bus that refuses: run as the only copy
    if (self.activate_owner()) {
      self.first = false;
      return;
    }
  }
}

SingleInstance::~SingleInstance() {
  if (impl_->registration) g_dbus_connection_unregister_object(impl_->bus, impl_->registration);
  if (impl_->bus) g_object_unref(impl_->bus);
}

bool SingleInstance::is_first() const {
  return impl_->first;
}

void SingleInstance::release() {
  if (!impl_->bus || !impl_->first) return;
  GVariant* reply = g_dbus_connection_call_sync(
      impl_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ReleaseName", g_variant_new("(s)", impl_->name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

void SingleInstance::claim_again() {
  if (impl_->bus && impl_->first) (void)impl_->request_name();
}

std::string instance_bus_name(const std::string& identifier, const std::string& data_directory,
                              const std::string& home) {
  namespace fs = std::filesystem;
  // Links resolved: one folder reached two ways (/home on a link) is one copy's data.
  const auto resolved = [](const fs::path& path) {
    std::error_code error;
    const fs::path real = fs::weakly_canonical(path, error);
    return (error ? path : real).lexically_normal();
  };
  const std::string folder = resolved(data_directory).string();
  if (!home.empty() && folder == resolved(fs::path(home) / ".local" / "share" / identifier)) {
    return identifier;
  }
  // FNV-1a: stable across runs and builds, which is all a name needs.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : folder) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
  return identifier + ".d" + digest;
}

}  // namespace tolvik::linux_desktop
