#include <gio/gio.h>

#include "platform/linux/portal_shortcuts.hpp"

#include <memory>
#include <optional>

#include "features/shortcuts/accelerator.hpp"
#include "platform/linux/key_names.hpp"

namespace tolvik::linux_desktop {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kShortcutId = "toggle-focus";
constexpr const char* kShortcutDescription = "Start or stop the focus timer";
// The portal may ask the user before it answers.
constexpr int kAnswerTimeoutMs = 120'000;
// A portal started on demand by the session bus may take as long as the bus gives a service to
// start (two minutes); a little longer here, so that the bus's own verdict comes first.
constexpr int kFirstAnswerTimeoutMs = 125'000;

struct VariantDeleter {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// A portal answer: its response code (0 success, 1 cancelled by the user, 2 other) and results.
struct Response {
  std::uint32_t code = 2;
  Variant results;
};

// Our part of the portal's object paths: the unique bus name without ':' and with '_' for '.'.
std::string sender_path(GDBusConnection* bus) {
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return sender;
}

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                 GVariant* parameters, void* data) {
  auto* response = static_cast<std::optional<Response>*>(data);
  GVariant* results = nullptr;
  std::uint32_t code = 2;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  response->emplace(Response{code, Variant(results)});
}

// One portal request: calls the method, then waits for the Response signal on the request's
// object. Its path is known before the call, so the answer cannot slip past; the wait runs on a
// main context of its own, which works on any thread.
Result<Response> request(GDBusConnection* bus, const char* method, GVariant* parameters,
                         const std::string& token) {
  const std::string path = std::string(kPortalPath) + "/request/" + sender_path(bus) + "/" + token;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  std::optional<Response> response;
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &response, nullptr);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, kPortalPath, kShortcutsInterface,
                                                method, parameters, G_VARIANT_TYPE("(o)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  std::string failure;
  if (!reply) {
    g_dbus_error_strip_remote_error(error);
    failure = error->message;
    g_error_free(error);
  } else {
    g_variant_unref(reply);
    const gint64 deadline = g_get_monotonic_time() + gint64{kAnswerTimeoutMs} * 1000;
    while (!response && g_get_monotonic_time() < deadline) {
      // Wakes at least every second to look at the deadline.
      GSource* tick = g_timeout_source_new(1000);
      g_source_set_callback(
          tick, [](void*) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(tick, context);
      g_main_context_iteration(context, TRUE);
      g_source_destroy(tick);
      g_source_unref(tick);
    }
    if (!response) failure = "the desktop did not answer";
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (!failure.empty()) return fail(failure);
  return std::move(*response);
}

void add_text(GVariantBuilder* builder, const char* key, const std::string& value) {
  g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(value.c_str()));
}

// Whether the portal offers global shortcuts. Asking may start it, which can take long.
PortalGlobalShortcuts::Facility ask_portal(GDBusConnection* bus) {
  using Facility = PortalGlobalShortcuts::Facility;
  GError* error = nullptr;
  GVariant* version = g_dbus_connection_call_sync(
      bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kFirstAnswerTimeoutMs, nullptr, &error);
  if (version) {
    g_variant_unref(version);
    return Facility::offered;
  }
  // No portal on the bus and none to start, or one without the interface. Anything else (no
  // answer in time, a portal that failed to start) says nothing about what the desktop offers.
  constexpr GDBusError kAbsent[] = {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
                                    G_DBUS_ERROR_INVALID_ARGS,    G_DBUS_ERROR_UNKNOWN_INTERFACE,
                                    G_DBUS_ERROR_UNKNOWN_METHOD,  G_DBUS_ERROR_UNKNOWN_OBJECT,
                                    G_DBUS_ERROR_UNKNOWN_PROPERTY};
  Facility facility = Facility::unknown;
  for (GDBusError code : kAbsent) {
    if (g_error_matches(error, G_DBUS_ERROR, code)) facility = Facility::absent;
  }
  g_error_free(error);
  return facility;
}

// Waits for the answer, so that the portal has let go of the old keys when a change is done.
void close_session(GDBusConnection* bus, const std::string& session) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortal, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts()
    : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
  // On the GUI thread: presses are delivered by its main loop, as X key presses are.
  if (bus_) {
    activated_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortal, kShortcutsInterface, "Activated", kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr);
    owner_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", kPortal, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, this,
        nullptr);
  }
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
  if (!bus_) return;
  g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
  g_dbus_connection_signal_unsubscribe(bus_, owner_subscription_);
  for (const auto& [text, session] : sessions_) close_session(bus_, session);
  g_object_unref(bus_);
}

void PortalGlobalShortcuts::set_handler(std::function<void()> on_press) {
  std::lock_guard lock(lock_);
  on_press_ = std::move(on_press);
}

void PortalGlobalShortcuts::set_appeared_handler(std::function<void()> on_appeared) {
  std::lock_guard lock(lock_);
  on_appeared_ = std::move(on_appeared);
}

bool PortalGlobalShortcuts::offered() const {
  std::lock_guard lock(lock_);
  return facility_ != Facility::absent;
}

void PortalGlobalShortcuts::on_owner_changed(GDBusConnection*, const char*, const char*,
                                             const char*, const char*, GVariant* parameters,
                                             void* data) {
  auto* self = static_cast<PortalGlobalShortcuts*>(data);
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", nullptr, &old_owner, &new_owner);
  std::function<void()> on_appeared;
  {
    std::lock_guard lock(self->lock_);
    // Our sessions ended with the portal that held them.
    if (*old_owner && !self->sessions_.empty()) {
      self->sessions_.clear();
      self->missed_ = true;
    }
    if (!*new_owner) return;
    ++self->appearances_;
    if (!self->missed_) return;
    self->missed_ = false;
    on_appeared = self->on_appeared_;
  }
  if (on_appeared) on_appeared();
}

void PortalGlobalShortcuts::answered(unsigned appearances_before, Facility facility) {
  std::function<void()> on_appeared;
  {
    std::lock_guard lock(lock_);
    facility_ = facility;
    if (facility == Facility::offered) return;
    // A portal that came while we asked is not told of again.
    if (appearances_ == appearances_before) {
      missed_ = true;
      return;
    }
    on_appeared = on_appeared_;
  }
  if (on_appeared) on_appeared();
}

void PortalGlobalShortcuts::on_activated(GDBusConnection*, const char*, const char*, const char*,
                                         const char*, GVariant* parameters, void* data) {
  auto* self = static_cast<PortalGlobalShortcuts*>(data);
  const char* session = nullptr;
  const char* id = nullptr;
  g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  std::function<void()> on_press;
  {
    std::lock_guard lock(self->lock_);
    bool ours = false;
    for (const auto& [text, held] : self->sessions_) ours = ours || held == session;
    if (!ours || std::string_view(id) != kShortcutId) return;
    on_press = self->on_press_;
  }
  if (on_press) on_press();
}

Result<std::string> PortalGlobalShortcuts::bind(const std::string& accelerator,
                                                const std::string& trigger) {
  const std::string could_not = "The shortcut " + accelerator + " could not be registered";
  if (!bus_) return fail(could_not + ": this desktop offers no global shortcuts");
  unsigned appearances = 0;
  {
    std::lock_guard lock(lock_);
    appearances = appearances_;
  }
  const Facility facility = ask_portal(bus_);
  answered(appearances, facility);
  if (facility != Facility::offered) {
    return fail(could_not + (facility == Facility::absent
                                 ? ": this desktop offers no global shortcuts"
                                 : ": the desktop portal did not answer"));
  }
  const std::string token = "tolvik" + std::to_string(++next_token_);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  add_text(&options, "handle_token", token);
  add_text(&options, "session_handle_token", token);
  auto created = request(bus_, "CreateSession", g_variant_new("(a{sv})", &options), token);
  if (!created) return fail(could_not + ": " + created.error());
  // The portal answers "other error" when the backend it chose lacks global shortcuts; why is
  // only in the portal's log.
  if (created->code == 2) {
    answered(appearances, Facility::absent);
    return fail(could_not + ": the desktop portal's backend offers no global shortcuts");
  }
  const char* handle = nullptr;
  if (created->code != 0 ||
      !g_variant_lookup(created->results.get(), "session_handle", "&s", &handle)) {
    return fail(could_not);
  }
  const std::string session = handle;

  const std::string bind_token = token + "b";
  GVariantBuilder shortcut;
  g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
  add_text(&shortcut, "description", kShortcutDescription);
  add_text(&shortcut, "preferred_trigger", trigger);
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &shortcut);
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  add_text(&options, "handle_token", bind_token);
  auto bound = request(
      bus_, "BindShortcuts",
      g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options), bind_token);
  // Bound means answered with success and with our shortcut among the results.
  bool ours = false;
  if (bound && bound->code == 0) {
    GVariant* list =
        g_variant_lookup_value(bound->results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    for (gsize i = 0; list && i < g_variant_n_children(list); ++i) {
      const char* id = nullptr;
      g_variant_get_child(list, i, "(&sa{sv})", &id, nullptr);
      ours = ours || std::string_view(id) == kShortcutId;
    }
    if (list) g_variant_unref(list);
  }
  if (!ours) {
    close_session(bus_, session);
    if (!bound) return fail(could_not + ": " + bound.error());
    return fail("The shortcut " + accelerator + " was refused by the desktop");
  }
  return session;
}

Status PortalGlobalShortcuts::register_shortcut(std::string_view accelerator) {
  const auto parsed = parse_accelerator(accelerator);
  if (!parsed) return parsed.failure();
  const auto trigger = portal_trigger(*parsed);
  if (!trigger) return fail("The key " + parsed->key + " is not on this keyboard");
  const std::string text(accelerator);
  if (is_registered(text)) return {};
  auto session = bind(text, *trigger);
  if (!session) return session.failure();
  std::lock_guard lock(lock_);
  sessions_[text] = *session;
  return {};
}

Status PortalGlobalShortcuts::unregister_shortcut(std::string_view accelerator) {
  std::string session;
  {
    std::lock_guard lock(lock_);
    const auto held = sessions_.find(accelerator);
    if (held == sessions_.end()) {
      return fail("The shortcut " + std::string(accelerator) + " is not registered");
    }
    session = held->second;
    sessions_.erase(held);
  }
  close_session(bus_, session);
  return {};
}

bool PortalGlobalShortcuts::is_registered(std::string_view accelerator) const {
  std::lock_guard lock(lock_);
  return sessions_.find(accelerator) != sessions_.end();
}

}  // namespace tolvik::linux_desktop
