/*
 * Sends desktop notices over D-Bus from a detached thread that runs its own main loop, started by
 * the first show. Each show posts its request to that loop. hand_over connects the bus lazily,
 * checks whether the notice is still timely, and issues an asynchronous Notify whose answer, or
 * timeout, reaches done through on_answer. The shared Service outlives the notifier: the
 * destructor only marks it closed, and the loop quits once no call is unanswered.
 */
#include "platform/linux/notifier.hpp"

#include <gio/gio.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tolvik::linux_desktop {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The standard sound theme's name for the sound our notices call "Glass".
const char* sound_theme_name(const std::string& sound) {
  // Any other sound name sends no sound hint.
  return sound == "Glass" ? "message-new-instant" : nullptr;
}

std::string error_text(GError* error, const char* otherwise) {
  // Takes ownership of the error and frees it; the remote D-Bus error name is stripped, so only
  // the message remains.
  if (!error) return otherwise;
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

struct Request {
  std::string title;
  std::string body;
  std::string sound;
  Notifier::Done done;
  Notifier::Timely timely;
};

// The notifier's own thread and main loop, shared with that thread: it outlives the notifier
// while calls wait for their answers.
struct Service {
  std::string app_name;
  std::string icon;
  int reply_limit_ms = 0;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  // Touched on the thread only.
  GDBusConnection* bus = nullptr;
  // Counts Notify calls that were sent and not yet answered or timed out.
  int unanswered = 0;
  bool closed = false;

  ~Service() {
    if (bus) g_object_unref(bus);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  void post(std::function<void()> work) {
    GSource* source = g_idle_source_new();
    // The destroy notify frees the function when the source goes, whether or not it ran.
    g_source_set_callback(
        source,
        [](gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
  }

  void end_when_idle() {
    // Both conditions are needed: a notifier closed with calls still out keeps its loop until
    // their answers arrive and reach done.
    if (closed && unanswered == 0) g_main_loop_quit(loop);
  }
};

struct Call {
  std::shared_ptr<Service> service;
  Notifier::Done done;
};

void on_answer(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  const Status shown =
      reply ? Status{} : fail(error_text(error, "The notification could not be shown"));
  if (reply) g_variant_unref(reply);
  if (call->done) call->done(shown);
  // Balances the increment in hand_over, so the last answer after close ends the loop.
  --call->service->unanswered;
  call->service->end_when_idle();
}

// On the notifier's thread. The call goes out at once and its answer comes later, so a service
// that never answers holds up nothing but that notice's outcome.
void hand_over(const std::shared_ptr<Service>& service, Request request) {
  // Judged here, when the notice actually leaves: a notice past its time is not shown at all.
  if (request.timely && !request.timely()) return;
  if (!service->bus) {
    GError* error = nullptr;
    service->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // The bus stays null on failure, so the next notice tries to connect again.
    if (!service->bus) {
      const std::string why = error_text(error, "no session bus");
      if (request.done) request.done(fail("The notification service could not be reached: " + why));
      return;
    }
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (const char* name = sound_theme_name(request.sound)) {
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(name));
  }
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  GVariant* arguments =
      g_variant_new("(susss@as@a{sv}i)", service->app_name.c_str(), 0u, service->icon.c_str(),
                    request.title.c_str(), request.body.c_str(), g_variant_new_strv(nullptr, 0),
                    g_variant_builder_end(&hints), -1);
  ++service->unanswered;
  // After reply_limit_ms without an answer, the call fails with a timeout error, which on_answer
  // reports through done. Call holds a reference to the Service, keeping it alive until then.
  g_dbus_connection_call(service->bus, kService, kPath, kService, "Notify", arguments,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, service->reply_limit_ms,
                         nullptr, on_answer, new Call{service, std::move(request.done)});
}

class DBusNotifier : public Notifier {
 public:
  DBusNotifier(std::string app_name, std::string icon, std::chrono::milliseconds reply_limit) {
    service_->app_name = std::move(app_name);
    service_->icon = std::move(icon);
    service_->reply_limit_ms = static_cast<int>(reply_limit.count());
  }

  ~DBusNotifier() override {
    // A notifier that never showed a notice has no thread and no loop to end.
    if (!started_) return;
    service_->post([service = service_] {
      service->closed = true;
      service->end_when_idle();
    });
  }

  void show(const std::string& title, const std::string& body, const std::string& sound, Done done,
            Timely timely) override {
    std::call_once(start_, [this] {
      started_ = true;
      // The thread holds its own reference to the Service, so the Service is freed only after the
      // loop returns.
      std::thread([service = service_] {
        pthread_setname_np(pthread_self(), "tolvik-notices");
        g_main_context_push_thread_default(service->context);
        g_main_loop_run(service->loop);
        g_main_context_pop_thread_default(service->context);
      }).detach();
    });
    // The strings are copied, so the caller's may go away before the thread uses them.
    service_->post([service = service_, request = Request{title, body, sound, std::move(done),
                                                          std::move(timely)}]() mutable {
      hand_over(service, std::move(request));
    });
  }

 private:
  std::shared_ptr<Service> service_ = std::make_shared<Service>();
  std::once_flag start_;
  std::atomic<bool> started_{false};
};

}  // namespace

// Each call makes a new notifier with its own Service and, after its first show, its own thread.
std::shared_ptr<Notifier> make_desktop_notifier(const std::string& app_name,
                                                const std::string& icon,
                                                std::chrono::milliseconds reply_limit) {
  return std::make_shared<DBusNotifier>(app_name, icon, reply_limit);
}

}  // namespace tolvik::linux_desktop
