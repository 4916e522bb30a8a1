// The baseline of the host benchmark: a bare WebKitGTK window that serves one static page and
// one JSON file from a custom scheme, and hides on close.
//   bare_window [--automation] [--no-compositing]
// --no-compositing draws as Tolvik does, so the two can be compared at equal drawing settings.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Served for every path other than the two matched in serve, so the loaded index.html gets this
// page; its module script is fetched back through the same scheme.
constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Bare</title></head>
<body><pre id="out">waiting</pre>
<script type="module" src="bare://localhost/page.js"></script></body></html>)";
// Replaces "waiting" with the fetched JSON, so the page shows when the data round trip has
// finished.
constexpr std::string_view kScript =
    "fetch('bare://localhost/data.json').then(r => r.json())"
    ".then(d => { document.getElementById('out').textContent = JSON.stringify(d); });";
constexpr std::string_view kData = R"({"settings":{"habits":{"tasks":["First habit"]}}})";

// Kept global so automation_view can hand the session this one view; main sets it before gtk_main
// runs.
WebKitWebView* view = nullptr;

// Picks the body by path alone, with kPage as text/html for any unmatched path. The memory stream
// is given no free function because the bodies are static literals that outlive every request.
void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  std::string_view body = kPage, type = "text/html";
  if (path == "/page.js") body = kScript, type = "text/javascript";
  if (path == "/data.json") body = kData, type = "application/json";
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), body.size(), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, body.size());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type is copied into a std::string because a string_view is not guaranteed to end in a NUL.
  soup_message_headers_append(headers, "Content-Type", std::string(type).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Both local references are dropped once the response has been handed to the request.
  g_object_unref(response);
  g_object_unref(stream);
}

// Returns the existing view instead of creating one, so an automation session drives the window
// that main built.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer) {
  return view;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Bare");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // Flags may come in any order and repeat; other arguments are ignored.
  bool automation = false, compositing = true;
  for (int i = 1; i < argc; ++i) {
    automation = automation || std::strcmp(argv[i], "--automation") == 0;
    compositing = compositing && std::strcmp(argv[i], "--no-compositing") != 0;
  }
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), nullptr);
  }
  // is-controlled-by-automation is set at construction, from the same flag that allows automation
  // on the context.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "is-controlled-by-automation", automation, nullptr));
  if (!compositing) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 840);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the window only hides it; the main loop ends only when the view emits close.
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "bare://localhost/index.html");
  gtk_main();
  return 0;
}
