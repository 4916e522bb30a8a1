/*
 * Hosts the program's page in a GTK window holding a WebKit view, and lets it load only URIs under
 * the app origin. on_scheme_request serves that origin, and the policy and drag handlers refuse
 * other navigations, new windows and dropped files. The page reaches native code through one
 * script-message handler, gated by a random token given to the injected bridge script, and the
 * Bridge answers through ViewScripts as JavaScript calls. Impl owns every GTK and WebKit object
 * plus the state the signal callbacks share, and it reaches them as user data. create_main_window
 * builds all of this before run() spins the GTK main loop, which exit() ends by setting quitting.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include "platform/linux/desktop_app.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/linux/desktop_shortcuts.hpp"
#include "platform/linux/gui_thread.hpp"
#include "platform/linux/secure_random.hpp"
#include "platform/linux/tray.hpp"
#include "platform/linux/tray_host.hpp"
#include "platform/linux/xdg_autostart.hpp"
#include "platform/posix/app_dirs.hpp"

namespace tolvik::linux_desktop {
namespace {

namespace fs = std::filesystem;

// A page whose process ends this often in this time is not loaded again: it would only loop.
constexpr size_t kPageEndLimit = 3;
// With kPageEndLimit 3: process ends at minutes 0, 2 and 4 give three in the span, so the failure
// text replaces the page. Ends at 0, 6 and 7 prune the first (7 − 0 > 5) and leave two, so the
// page reloads.
constexpr auto kPageEndSpan = std::chrono::minutes(5);

// Null is rejected. The origin must match exactly or be followed by "/", so a URI whose host
// merely begins with the origin's text is not taken for the app's.
bool is_app_uri(const char* uri) {
  if (!uri) return false;
  const std::string_view text(uri);
  const std::string origin(kAppOrigin);
  return text == origin || text.starts_with(origin + "/");
}

// Lets unique_ptr hold strings that GLib and JSC allocate, such as jsc_value_to_string results,
// which must go back through g_free.
template <class T>
struct GFreeDeleter {
  void operator()(T* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter<char>>;

// True when a drag carries files (or links), which must never reach the page.
bool carries_uris(GdkDragContext* context) {
  // A drag whose targets cannot be read counts as carrying URIs, so it is refused rather than let
  // through.
  if (!context) return true;
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  // Atoms are interned, so comparing them is enough to find a text/uri-list target among the
  // offered formats.
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

// Runs the Bridge's scripts in the given view without a completion callback, so results and script
// errors are dropped. The view is not owned.
class ViewScripts : public PageScripts {
 public:
  explicit ViewScripts(WebKitWebView* view) : view_(view) {}
  void evaluate(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  // The answer goes over as a string argument, so a large result costs the page one JSON.parse;
  // as a script it was escaped, then read as a literal first (see README, Desktop host).
  void settle(uint64_t id, bool ok, const std::string& payload, bool in_pieces) override {
    // For id 7, a success not in pieces, the body ends "__settle(7,true,JSON.parse(answer));".
    // Here answer names the argument put in the dictionary below, not a variable of the page.
    const std::string body =
        "window.tolvikHost.__settle(" + std::to_string(id) +
        (ok ? (in_pieces ? ",true,JSON.parse(answer),true);" : ",true,JSON.parse(answer));")
            : ",false,JSON.parse(answer));");
    // A stack dictionary that g_variant_dict_end turns into the a{sv} of named arguments the async
    // function call expects.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    // An error text travels escaped as well: a GVariant string ends at a NUL the text may hold.
    g_variant_dict_insert_value(&arguments, "answer",
                                utf8_string(ok ? payload : js_string(payload)));
    // WebKit reads the arguments without taking the floating reference, which then kept a copy
    // of every answer for good: ours is taken and dropped here.
    GVariant* values = g_variant_ref_sink(g_variant_dict_end(&arguments));
    // No callback is given, so the call's outcome is not observed. values stays referenced until
    // after the call returns.
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, values, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
    g_variant_unref(values);
  }

 private:
  // A GVariant string must be UTF-8; an error text from the system might not be.
  static GVariant* utf8_string(const std::string& text) {
    // Valid text is copied as it is. Otherwise g_utf8_make_valid replaces the bad sequences so the
    // GVariant string is legal UTF-8.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      return g_variant_new_take_string(g_strndup(text.data(), text.size()));
    }
    return g_variant_new_take_string(
        g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  }

  WebKitWebView* view_;
};

}  // namespace

// Implements Window itself, so window() hands out this object. Its fields are the state every
// signal callback reads through the user-data pointer.
struct DesktopApp::Impl : public tolvik::Window {
  Impl(const AppContext& app_context, DesktopOptions desktop_options)
      : context(app_context),
        options(std::move(desktop_options)),
        autostart(context.config.identifier, context.config.product_name,
                  options.autostart_command) {}

  // Window of the configuration, label "main".
  std::string label() const override { return context.config.main_window.label; }
  // deiconify also brings back a window that on_delete_event minimised because no tray host was
  // present.
  Status show() override {
    return call_on_gui([this]() -> Status {
      if (!window) return fail("The window is gone");
      gtk_widget_show(window);
      gtk_window_deiconify(GTK_WINDOW(window));
      return {};
    });
  }
  // Each window method fails with a Status rather than touching GTK once window is null.
  Status hide() override {
    return call_on_gui([this]() -> Status {
      if (!window) return fail("The window is gone");
      gtk_widget_hide(window);
      return {};
    });
  }
  Status set_focus() override {
    return call_on_gui([this]() -> Status {
      if (!window) return fail("The window is gone");
      gtk_window_present(GTK_WINDOW(window));
      return {};
    });
  }
  // Sets both hints together, so a window without a taskbar button is also absent from the pager.
  Status set_skip_taskbar(bool skip) override {
    return call_on_gui([this, skip]() -> Status {
      if (!window) return fail("The window is gone");
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), skip);
      // Without a taskbar button the window stays out of the workspace switcher as well.
      gtk_window_set_skip_pager_hint(GTK_WINDOW(window), skip);
      return {};
    });
  }
  // Reads visibility on the GUI thread too, so it counts as visible only once the window exists
  // and is shown.
  bool is_visible() const override {
    return call_on_gui([this] { return window && gtk_widget_get_visible(window); });
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data);
  // Puts a plain text in place of the page, which is not loaded again.
  void show_page_failure(const std::string& text);
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer data);
  static void on_view_close(WebKitWebView*, gpointer data);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data);

  // Held by reference, so the AppContext must outlive the DesktopApp.
  const AppContext& context;
  DesktopOptions options;
  ManagedState managed;
  JobPool jobs;
  std::unique_ptr<DesktopShortcuts> shortcuts = make_desktop_shortcuts();
  std::function<void(const std::string&)> tray_handler;
  TrayHostWatch tray_host;
  XdgAutostart autostart;
  CommandHandler commands;
  // Owned, with a reference taken in create_main_window and released last in the destructor.
  WebKitWebContext* web_context = nullptr;
  GtkWidget* window = nullptr;
  // Owned by window while it is the window's child. After show_page_failure the extra reference
  // taken there keeps it alive.
  WebKitWebView* view = nullptr;
  std::unique_ptr<ViewScripts> scripts;
  std::unique_ptr<Bridge> bridge;
  // Random hex fixed for the process's life. The injected script knows it, and messages without it
  // are dropped.
  std::string bridge_token;
  std::string start_uri;
  std::vector<std::chrono::steady_clock::time_point> page_ends;  // recent ends of its process
  bool view_detached = false;  // the failure text stands in its place; we hold the view
  int exit_code = 0;
  bool quitting = false;
};

// Serves a request only when its URI lies under the app origin. Anything else, or an exception
// while serving (such as no random nonce), finishes with G_IO_ERROR_NOT_FOUND.
void DesktopApp::Impl::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<ServedAsset> served;
  if (is_app_uri(uri)) {
    try {
      served = serve_asset(self->context, webkit_uri_scheme_request_get_path(request),
                           secure_random_u64);
    } catch (const std::exception&) {
      served.reset();  // no nonce to be had: the page is not served
    }
  }
  if (!served) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The body is copied into GBytes, and the stream takes its own reference, so dropping ours right
  // away leaves the stream valid.
  const gsize size = served->body.size();
  GBytes* bytes = g_bytes_new(served->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Once headers are set the response's own content type is ignored, so it goes here too.
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  // Stops the engine from guessing a type other than the declared one.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (served->security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                served->security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // finish_with_response keeps what it needs, so both local references are dropped here.
  g_object_unref(response);
  g_object_unref(stream);
}

// Every new-window request is ignored, as is any navigation whose URI is not the app's, a null URI
// included. Other decision types, such as responses, return FALSE and get WebKit's default
// handling.
gboolean DesktopApp::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_app_uri(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Accepts only strings arriving while the view shows an app URI and the bridge exists. Each must
// start with bridge_token, which strip_token removes before the Bridge sees the rest.
void DesktopApp::Impl::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                         gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // Only our own pages may use the bridge, whatever else got loaded.
  if (!self->bridge || !is_app_uri(webkit_web_view_get_uri(self->view))) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  // Its length in UTF-16 units is a lower bound of its size in UTF-8, and costs no copy.
  JSCValue* length = jsc_value_object_get_property(value, "length");
  // With no length property the count is 0, and the string goes the normal way through a full
  // conversion.
  const double units = length ? jsc_value_to_double(length) : 0;
  if (length) g_object_unref(length);
  // UTF-8 never takes fewer bytes than UTF-16 units, so a count above the limit plus the token
  // proves the message too large. Only the first 4096 units are then copied, so the Bridge can
  // refuse the call by what that head carries, once its token checks out.
  if (units > static_cast<double>(Bridge::kMaxMessageBytes + self->bridge_token.size())) {
    constexpr int kHead = 4096;
    JSCValue* head = jsc_value_object_invoke_method(value, "slice", G_TYPE_INT, 0, G_TYPE_INT,
                                                    kHead, G_TYPE_NONE);
    if (!head) return;
    GText text(jsc_value_to_string(head));
    g_object_unref(head);
    if (const auto message = strip_token(text ? text.get() : "", self->bridge_token)) {
      self->bridge->refuse_oversized(*message);
    }
    return;
  }
  // Strings under the bound are copied whole, and a failed conversion drops the message.
  GText text(jsc_value_to_string(value));
  if (!text) return;
  // Other frames and scripts going around the bridge do not know the token.
  if (const auto message = strip_token(text.get(), self->bridge_token)) {
    self->bridge->on_message(*message);
  }
}

void DesktopApp::Impl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // A committed load is a new document, so calls, listeners and pieces kept for the old page are
  // cleared before the new one can send.
  if (event == WEBKIT_LOAD_COMMITTED && self->bridge) self->bridge->reset();
}

void DesktopApp::Impl::on_web_process_terminated(WebKitWebView*,
                                                 WebKitWebProcessTerminationReason reason,
                                                 gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // Nothing is reloaded while quitting or once the failure text has replaced the view, since an
  // end caused by shutdown or by the detached view must not restart the page.
  if (self->quitting || self->view_detached) return;
  // The page's calls, listeners and pieces went with its process.
  if (self->bridge) self->bridge->reset();
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  const auto now = std::chrono::steady_clock::now();
  // Ends older than the span are forgotten before this one is counted, so only recent ones reach
  // kPageEndLimit.
  std::erase_if(self->page_ends, [&](auto at) { return now - at > kPageEndSpan; });
  self->page_ends.push_back(now);
  if (self->page_ends.size() >= kPageEndLimit) {
    std::cerr << "Tolvik: the page's process " << why << ", " << self->page_ends.size()
              << " times within 5 minutes; the page is not loaded again." << std::endl;
    self->show_page_failure(
        "Tolvik's page stopped " + std::to_string(self->page_ends.size()) +
        " times within 5 minutes (its process " + why +
        "), so it is not loaded again.\nReminders and the tray keep working. Quit Tolvik and "
        "start it again to reload the page.");
    return;
  }
  std::cerr << "Tolvik: the page's process " << why << "; the page is loaded again." << std::endl;
  // Reloads the start page itself, whatever page was showing when the process ended.
  webkit_web_view_load_uri(self->view, self->start_uri.c_str());
}

// A GtkWindow holds a single child, so the view must leave before the label enters. The reference
// taken first keeps the view from being destroyed on removal, and the destructor drops it because
// view_detached is set.
void DesktopApp::Impl::show_page_failure(const std::string& text) {
  GtkWidget* page = GTK_WIDGET(view);
  g_object_ref(page);
  gtk_container_remove(GTK_CONTAINER(window), page);
  view_detached = true;
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(window), label);
  gtk_widget_show(label);
}

// Returning TRUE stops GTK's default handler, which would destroy the window.
gboolean DesktopApp::Impl::on_delete_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  // Closing never ends the program. Hidden, the window comes back through the tray; with no tray
  // host to show the icon it is minimised instead, so the taskbar (or a second start) reaches it.
  if (static_cast<Impl*>(data)->tray_host.present()) {
    gtk_widget_hide(widget);
  } else {
    gtk_window_iconify(GTK_WINDOW(widget));
  }
  return TRUE;
}

// Without automation the close request is ignored, so a page cannot end the program by closing
// itself.
void DesktopApp::Impl::on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // Only a controlling WebDriver session closes the view; that ends the program.
  if (self->options.automation) {
    self->exit_code = 0;
    self->quitting = true;
    gtk_main_quit();
  }
}

// Hands the session the existing view instead of a new one, so WebDriver drives the main window.
WebKitWebView* DesktopApp::Impl::on_automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Impl*>(data)->view;
}

// Gives the session the configured product name and the package version in three parts.
void DesktopApp::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                             gpointer data) {
  auto* self = static_cast<Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->context.config.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(self->context.package.major),
                                      static_cast<guint64>(self->context.package.minor),
                                      static_cast<guint64>(self->context.package.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

namespace {

// Drags without URIs return FALSE and reach WebKit. For the others, action 0 tells the source a
// drop is not accepted, and TRUE stops later handlers.
gboolean refuse_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carries_uris(context)) return FALSE;
  if (context) gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean refuse_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carries_uris(context)) return FALSE;
  if (context) gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

// A missing selection counts as holding URIs. Otherwise the URI list and the context's targets
// decide. Stopping emission keeps WebKit's own handler, which runs after this one, from ever
// seeing the data.
void refuse_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                      GtkSelectionData* data, guint, guint time, gpointer) {
  gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
  const bool has_uris = !data || uris != nullptr;
  g_strfreev(uris);
  if (!has_uris && !carries_uris(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  if (context) gtk_drag_finish(context, FALSE, FALSE, time);
}

// Empty data leaves the default icon unchanged. The loader is closed on a failed write too, before
// its last reference goes.
void set_default_icon(const std::string& png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      gtk_window_set_default_icon(pixbuf);
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

}  // namespace

// Marks the constructing thread as the GUI thread, so the app must be made on the thread that runs
// GTK.
DesktopApp::DesktopApp(const AppContext& context, DesktopOptions options)
    : impl_(std::make_unique<Impl>(context, std::move(options))) {
  mark_gui_thread();
  set_default_icon(context.default_icon_png);
}

// The Bridge goes first because it refers to scripts and the view. Destroying the window frees an
// attached view, a detached one needs our own unref, and the web context, still in use by the
// view, is released last.
DesktopApp::~DesktopApp() {
  impl_->bridge.reset();
  if (impl_->window) gtk_widget_destroy(impl_->window);
  if (impl_->view_detached) g_object_unref(impl_->view);
  if (impl_->web_context) g_object_unref(impl_->web_context);
}

void DesktopApp::set_command_handler(CommandHandler handler) {
  impl_->commands = std::move(handler);
}

void DesktopApp::set_tray_menu_handler(std::function<void(const std::string&)> on_item) {
  impl_->tray_handler = std::move(on_item);
}

void DesktopApp::set_shortcut_handler(std::function<void()> on_press) {
  impl_->shortcuts->set_handler(std::move(on_press));
}

void DesktopApp::set_shortcut_appeared_handler(std::function<void()> on_appeared) {
  impl_->shortcuts->set_appeared_handler(std::move(on_appeared));
}

Status DesktopApp::create_main_window() {
  Impl& self = *impl_;
  const WindowConfig& config = self.context.config.main_window;

  WebKitWebsiteDataManager* data_manager = nullptr;
  // An empty directory gives ephemeral storage, so nothing outlives the process. "/x" gives
  // "/x/data" and "/x/cache".
  if (self.options.site_data_dir.empty()) {
    data_manager = webkit_website_data_manager_new_ephemeral();
  } else {
    const fs::path base = self.options.site_data_dir;
    data_manager =
        webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(),
                                        "base-cache-directory", (base / "cache").c_str(), nullptr);
  }
  self.web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  // The web context keeps the data manager, so our reference from the constructor is dropped.
  g_object_unref(data_manager);
  // The page's process runs confined (bubblewrap, with a filtering bus proxy).
  webkit_web_context_set_sandbox_enabled(self.web_context, TRUE);

  const std::string scheme(kAppScheme);
  // Registered with &self and no destroy notify, so Impl must outlive the web context. The
  // destructor keeps this by releasing the context last.
  webkit_web_context_register_uri_scheme(self.web_context, scheme.c_str(), Impl::on_scheme_request,
                                         &self, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(self.web_context);
  // Makes pages on the scheme count as a secure context and lets them make CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (self.options.automation) {
    webkit_web_context_set_automation_allowed(self.web_context, TRUE);
    g_signal_connect(self.web_context, "automation-started",
                     G_CALLBACK(Impl::on_automation_started), &self);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allowed = std::string(kAppOrigin) + "/*";
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  self.bridge_token = secure_random_hex(16);
  const std::string bridge_source = bridge_script(self.bridge_token);
  WebKitUserScript* script =
      webkit_user_script_new(bridge_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The detailed signal is connected before the handler is registered, so no message arrives
  // without a receiver.
  const std::string handler_signal = "script-message-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(content, handler_signal.c_str(), G_CALLBACK(Impl::on_script_message), &self);
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(kBridgeHandlerName).c_str());

  self.view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", self.web_context, "user-content-manager", content,
      "is-controlled-by-automation", static_cast<gboolean>(self.options.automation), nullptr));
  // The view keeps the content manager, so the local reference is dropped.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(self.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Together with the new-window policy, this keeps the page to one window.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is text and small squares: GPU compositing buys it nothing and costs the web process
  // about a third of its memory for a window that mostly waits in the tray.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(self.view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), &self);
  g_signal_connect(self.view, "load-changed", G_CALLBACK(Impl::on_load_changed), &self);
  g_signal_connect(self.view, "web-process-terminated", G_CALLBACK(Impl::on_web_process_terminated),
                   &self);
  g_signal_connect(self.view, "close", G_CALLBACK(Impl::on_view_close), &self);
  g_signal_connect(self.view, "drag-motion", G_CALLBACK(refuse_drag_motion), nullptr);
  g_signal_connect(self.view, "drag-drop", G_CALLBACK(refuse_drag_drop), nullptr);
  g_signal_connect(self.view, "drag-data-received", G_CALLBACK(refuse_drag_data), nullptr);

  self.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(self.window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(self.window), config.width, config.height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(self.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(self.window), GTK_WIDGET(self.view));
  g_signal_connect(self.window, "delete-event", G_CALLBACK(Impl::on_delete_event), &self);

  self.scripts = std::make_unique<ViewScripts>(self.view);
  // A command reaches the handler set at call time, and counts as unhandled when none is set. The
  // Bridge's deferred work is posted to the GUI thread.
  self.bridge = std::make_unique<Bridge>(
      config.label, self.context.config.version, self.context.permissions, *self.scripts,
      [this](CommandCall& call) { return impl_->commands && impl_->commands(call); },
      [](std::function<void()> work) { run_on_gui(std::move(work)); });

  gtk_widget_show_all(self.window);
  gtk_window_present(GTK_WINDOW(self.window));
  // With the start page "index.html", this is the origin followed by "/index.html". The same URI
  // is reused by every reload after a crash.
  self.start_uri = std::string(kAppOrigin) + "/" + config.start_page;
  webkit_web_view_load_uri(self.view, self.start_uri.c_str());
  return {};
}

// Posted to the GUI thread without waiting, so it may be called from any thread. It does nothing
// until create_main_window has made the window.
void DesktopApp::present_main_window(const std::string& startup_id) {
  run_on_gui([impl = impl_.get(), startup_id] {
    if (!impl->window) return;
    GtkWindow* window = GTK_WINDOW(impl->window);
    gtk_widget_show(impl->window);
    // The launcher's id lets the window manager give it the focus and end the start's feedback.
    if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
    gtk_window_present(window);
  });
}

// Writes the PNG to the user cache as <identifier>/<id>.png. icon_name stays empty when there is
// no PNG, or when creating the directory or writing the file fails.
Result<std::unique_ptr<TrayIcon>> DesktopApp::create_tray(const std::string& id,
                                                          const std::string& title,
                                                          const std::string& tooltip) {
  std::string icon_name;
  const std::string& png = impl_->context.default_icon_png;
  const fs::path icon_dir = fs::path(g_get_user_cache_dir()) / impl_->context.config.identifier;
  if (!png.empty()) {
    std::error_code error;
    fs::create_directories(icon_dir, error);
    std::ofstream out(icon_dir / (id + ".png"), std::ios::binary | std::ios::trunc);
    out << png;
    if (!error && out) icon_name = id;
  }
  // The indicator is built on the GUI thread. Its menu callback looks up tray_handler at each
  // choice, so a handler set later still applies.
  return call_on_gui([&] {
    return create_indicator_tray(
        {id, title, tooltip, icon_dir.string(), icon_name, [this](const std::string& item) {
           if (impl_->tray_handler) impl_->tray_handler(item);
         }});
  });
}

// Signals are delivered as main-loop sources, so exit runs on this thread. G_SOURCE_CONTINUE keeps
// them handled after the first.
int DesktopApp::run() {
  // The session ending or a `kill` asks as the tray's Quit does.
  const auto on_signal = [](gpointer app) -> gboolean {
    static_cast<DesktopApp*>(app)->exit(0);
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, on_signal, this);
  g_unix_signal_add(SIGINT, on_signal, this);
  // When exit() already set quitting before run, the loop is not entered and the stored code is
  // returned at once.
  if (!impl_->quitting) gtk_main();
  return impl_->exit_code;
}

// Each round waits 10 ms for the jobs and then serves one GUI event. A limit of 100 ms gives about
// ten rounds before the remaining job names are returned.
std::vector<std::string> DesktopApp::finish_jobs(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto unfinished = impl_->jobs.wait_idle(std::chrono::milliseconds(10));
    if (unfinished.empty() || std::chrono::steady_clock::now() >= deadline) return unfinished;
    // A job may be waiting for the GUI thread (showing the window, say). Only then: whoever asked
    // the loop to end expects nothing more of it. One round at a time, since some source is
    // always ready.
    g_main_context_iteration(nullptr, FALSE);
  }
}

// Drains every pending event, checks the predicate, then sleeps 2 ms. It returns false only when
// the deadline passes first.
bool DesktopApp::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    g_usleep(2000);
  }
  return true;
}

// Outcome lives on this stack frame and the callback writes into it, so this method must not
// return before the callback has run.
Result<std::string> DesktopApp::evaluate(const std::string& script,
                                         std::chrono::milliseconds timeout) {
  struct Outcome {
    bool done = false;
    Result<std::string> value = fail("timed out");
  };
  Outcome outcome;
  webkit_web_view_evaluate_javascript(
      impl_->view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // Strings are returned as they are and other values as JSON. "undefined" stands in when no
        // text can be had.
        if (value) {
          GText text(jsc_value_is_string(value) ? jsc_value_to_string(value)
                                                : jsc_value_to_json(value, 0));
          out->value = std::string(text ? text.get() : "undefined");
          g_object_unref(value);
        } else {
          out->value = fail(error ? error->message : "no value");
          if (error) g_error_free(error);
        }
        out->done = true;
      },
      &outcome);
  // If even the extra minute passes, the "timed out" failure set at construction is returned.
  if (!run_until([&] { return outcome.done; }, timeout)) {
    // The callback still holds the outcome: wait it out rather than leave it dangling.
    run_until([&] { return outcome.done; }, std::chrono::minutes(1));
  }
  return outcome.value;
}

void* DesktopApp::web_view_widget() {
  return impl_->view;
}

std::string DesktopApp::current_uri() {
  const char* uri = impl_->view ? webkit_web_view_get_uri(impl_->view) : nullptr;
  return uri ? uri : "";
}

// Always reports success, because delivery is only queued. An event sent before the bridge exists
// is dropped.
Status DesktopApp::emit(std::string_view event, std::string payload_json) {
  run_on_gui([impl = impl_.get(), event = std::string(event), payload = std::move(payload_json)] {
    if (impl->bridge) impl->bridge->emit(event, payload);
  });
  return {};
}

// Only the main window's label matches, and only once the window has been created.
tolvik::Window* DesktopApp::window(std::string_view label) {
  return impl_->window && label == impl_->context.config.main_window.label ? impl_.get() : nullptr;
}

// quitting is set even when no main loop is running yet, which makes run() skip gtk_main and still
// return this code.
void DesktopApp::exit(int code) {
  run_on_gui([impl = impl_.get(), code] {
    impl->exit_code = code;
    impl->quitting = true;
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

ManagedState& DesktopApp::state() {
  return impl_->managed;
}
JobPool& DesktopApp::jobs() {
  return impl_->jobs;
}
GlobalShortcuts& DesktopApp::global_shortcuts() {
  return *impl_->shortcuts;
}
Autostart& DesktopApp::autostart() {
  return impl_->autostart;
}

bool open_display(int* argc, char*** argv) {
  // The window's class (X) and app id (Wayland) then name the installed desktop entry, which is how
  // a desktop finds the window's name and icon.
  g_set_prgname(std::string(kAppIdentifier).c_str());
  // The class of the window under X and its app id under Wayland come from these two names, and
  // they must be set before gtk_init_check.
  gdk_set_program_class("Tolvik");
  return gtk_init_check(argc, argv);
}

// Always writes to standard error. The modal dialog runs its own loop and blocks until it is
// closed.
void show_startup_failure(const std::string& message, bool display_open) {
  std::cerr << "Tolvik could not start: " << message << std::endl;
  if (!display_open) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "Tolvik could not start");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Tolvik");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace tolvik::linux_desktop
