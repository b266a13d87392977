// A raw GTK 4 + WebKitGTK program with no bridge logic: one window with one web view that loads
// the benchmark page from a custom scheme, reports the load and exits.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench_report.hpp"

static std::string page;

static void serve(WebKitURISchemeRequest* request, gpointer) {
  GBytes* bytes = g_bytes_new(page.data(), page.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, page.size());
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer app) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  kq::bench::report_loaded();
  g_application_quit(G_APPLICATION(app));
}

static void activate(GtkApplication* app, gpointer) {
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "orvane", serve, nullptr,
                                         nullptr);
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  GtkWidget* view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), app);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "orvane://localhost/index.html");
  gtk_window_present(GTK_WINDOW(window));
}

int main() {
  std::ifstream in(BENCH_PAGE);
  std::ostringstream ss;
  ss << in.rdbuf();
  page = ss.str();
  GtkApplication* app = gtk_application_new("ai.karvel.qorva.rawbench", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  return status;
}
