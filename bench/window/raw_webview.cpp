// A raw GTK 4 + WebKitGTK program with no bridge logic: one window with one web view that loads
// the benchmark page from a custom scheme. With no argument it reports the page load and exits;
// with "roundtrips" it then times the raw custom-scheme and message-handler round trips that the
// product's page bridge is compared with, prints them and exits; with "editor URL" it shows the
// page at URL until it is ended.
#include <gtk/gtk.h>
#if GTK_MAJOR_VERSION >= 4
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/startup_trace.hpp"
#include "bench_report.hpp"
#include "bridge_workload.hpp"

namespace {

std::string page;
bool roundtrips = false;
bool typing = false;
// "editor URL": the page at URL, which measures itself (the harness's editor page).
const char* editor_url = nullptr;
// "profile sequential|message|guarded|guarded_same": one kind of call in a loop, for a profiler
// (kProfileWorkload).
const char* profiled = nullptr;
WebKitWebView* view = nullptr;

// Answers `request`; `as_bridge` adds the status and the two headers a bridge's answer has too.
void finish(WebKitURISchemeRequest* request, const char* type, const void* data, gsize size,
            bool as_bridge = false) {
  GBytes* bytes = g_bytes_new(data, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Content-Type", type);
  if (as_bridge) {
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Orvane-Response");
    soup_message_headers_append(headers, "Orvane-Response", "ok");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  kq::startup_step("local content requested");
  finish(request, "text/html", page.data(), page.size());
}

// The raw counterpart of a bridge call: read the body, answer it unchanged.
void serve_echo(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const bool headed = path != nullptr && std::strcmp(path, "/headed") == 0;
  if (headed) {
    // What a bridge takes out of WebKit before it can route the call: the method, the URL and
    // every header (its key is one of them).
    std::vector<std::pair<std::string, std::string>> taken;
    std::string method = webkit_uri_scheme_request_get_http_method(request);
    std::string url = webkit_uri_scheme_request_get_uri(request);
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, webkit_uri_scheme_request_get_http_headers(request));
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) taken.emplace_back(name, value);
  }
  std::string body;
  if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
    char buffer[65536];
    gssize n;
    while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
      body.append(buffer, static_cast<std::size_t>(n));
    g_object_unref(stream);
  }
  if (path != nullptr && std::strcmp(path, "/cpu") == 0) {
    const std::string cpu = kq::bench::host_cpu_json();
    finish(request, "application/json", cpu.data(), cpu.size());
    return;
  }
  if (path != nullptr && std::strcmp(path, "/json") == 0) {
    // A JSON result of the size asked for, as the product's bench family makes it.
    const std::string result = kq::bench::json_of_size(std::stoul(body.substr(body.find(':') + 1)));
    finish(request, "application/json", result.data(), result.size());
    return;
  }
  if (path != nullptr && std::strcmp(path, "/sink") == 0) {
    finish(request, "application/json", "1", 1);
    return;
  }
  if (body.empty()) body = "null";
  finish(request, "application/json", body.data(), body.size(), headed);
}

// How a message handler answers: by evaluating the same script for the same text (as WebKit can
// reuse its compiled code), by calling one fixed function with the text as its argument, or by a
// script that differs on every call, as one that names the call's callback does.
// Guarded: the shape of the product's answer, a script that differs on every call (a random
// callback id) inside a check of the document's origin.
// GuardedSame: the same check around the same script on every call.
// Jsonp: a script that differs on every call in the one form JavaScriptCore runs without
// compiling it, a call of a named function with one JSON argument ("f([<id>, <text>])").
// RelayWorldJsonp: the same, evaluated in the relay's world, which hands the value on by an event.
enum class Answer { Script, Function, NewScript, Guarded, GuardedSame, Jsonp, RelayWorldJsonp };

#if GTK_MAJOR_VERSION >= 4
void on_message(WebKitUserContentManager*, JSCValue* value, gpointer answer) {
#else
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer answer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
#endif
  char* text = jsc_value_to_string(value);
  if (static_cast<Answer>(GPOINTER_TO_INT(answer)) == Answer::Function) {
    static constexpr char kBody[] = "window.rawAnswer(JSON.parse(json));";
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "json", g_variant_new_take_string(text));
    webkit_web_view_call_async_javascript_function(view, kBody, sizeof kBody - 1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
    return;
  }
  static unsigned calls = 0;
  const auto kind = static_cast<Answer>(GPOINTER_TO_INT(answer));
  if (kind == Answer::Jsonp || kind == Answer::RelayWorldJsonp) {
    const bool relay = kind == Answer::RelayWorldJsonp;
    const std::string script = std::string(relay ? "rawRelayAnswer([" : "window.rawAnswerJsonp([") +
                               std::to_string(g_random_int()) + "," + text + "])";
    g_free(text);
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        relay ? "relay" : nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    return;
  }
  std::string script = std::string("window.rawAnswer(") + text + ")";
  const auto form = static_cast<Answer>(GPOINTER_TO_INT(answer));
  if (form == Answer::NewScript) script += ";" + std::to_string(++calls);
  if (form == Answer::Guarded) script += ";" + std::to_string(g_random_int());
  if (form == Answer::Guarded || form == Answer::GuardedSame)
    script = "if (location.protocol + '//' + location.host === \"orvane://localhost\") {" + script +
             "\n}";
  g_free(text);
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The same text answered through the message's reply: the page's postMessage() promise takes it.
gboolean on_message_with_reply(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(value);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  g_free(text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// A handler named `name` answering as `answer`, in the page's world or in `world`.
void add_handler(WebKitUserContentManager* content, const char* name, Answer answer,
                 const char* world = nullptr) {
#if GTK_MAJOR_VERSION >= 4
  webkit_user_content_manager_register_script_message_handler(content, name, world);
#else
  if (world != nullptr) {
    webkit_user_content_manager_register_script_message_handler_in_world(content, name, world);
  } else {
    webkit_user_content_manager_register_script_message_handler(content, name);
  }
#endif
  const std::string signal = std::string("script-message-received::") + name;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message),
                   GINT_TO_POINTER(static_cast<int>(answer)));
}

void on_workload_done(GObject* source, GAsyncResult* result, gpointer app) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (value != nullptr) {
    char* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    g_free(text);
    g_object_unref(value);
  } else {
    std::printf("error=%s\n", error->message);
    g_error_free(error);
  }
  std::fflush(stdout);
  g_application_quit(G_APPLICATION(app));
}

// The call the profile loop makes: the echo, the message answered by the same script, or the
// message answered in the product's form.
std::string profiled_call() {
  if (std::strcmp(profiled, "message") == 0) return "() => callMessage({})";
  if (std::strcmp(profiled, "guarded") == 0) return "() => callMessageVariants.guarded({})";
  if (std::strcmp(profiled, "guarded_same") == 0)
    return "() => callMessageVariants.guarded_same({})";
  return "() => call('trivial', {})";
}

void on_load(WebKitWebView* v, WebKitLoadEvent event, gpointer app) {
  if (event == WEBKIT_LOAD_COMMITTED) kq::startup_step("page load started");
  if (event != WEBKIT_LOAD_FINISHED) return;
  kq::startup_step("page load finished");
  kq::bench::report_loaded();
  if (editor_url != nullptr) return;
  if (typing) {
    const std::string body = kq::bench::kTypingWorkload;
    webkit_web_view_call_async_javascript_function(v, body.data(), static_cast<gssize>(body.size()),
                                                   nullptr, nullptr, nullptr, nullptr,
                                                   on_workload_done, app);
    return;
  }
  if (!roundtrips && profiled == nullptr) {
    g_application_quit(G_APPLICATION(app));
    return;
  }
  const std::string body = std::string(kq::bench::kRawBridge) + kq::bench::kTimer +
                           (profiled == nullptr ? kq::bench::kWorkload
                                                : "const profiled = " + profiled_call() + ";" +
                                                      kq::bench::kProfileWorkload);
  webkit_web_view_call_async_javascript_function(v, body.data(), static_cast<gssize>(body.size()),
                                                 nullptr, nullptr, nullptr, nullptr,
                                                 on_workload_done, app);
}

void activate(GtkApplication* app, gpointer) {
  kq::startup_step("loop ready");
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "orvane", serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", serve_echo, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_handler(content, "raw", Answer::Script);
  add_handler(content, "rawFunction", Answer::Function);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "rawReply",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::rawReply",
                   G_CALLBACK(on_message_with_reply), nullptr);
  add_handler(content, "rawNewScript", Answer::NewScript);
  add_handler(content, "rawGuarded", Answer::Guarded);
  add_handler(content, "rawGuardedSame", Answer::GuardedSame);
  add_handler(content, "rawJsonp", Answer::Jsonp);
  add_handler(content, "rawRelayedJsonp", Answer::RelayWorldJsonp, "relay");
  // A relay like the product's: a script of its own world takes the text from an event the page
  // dispatches and posts it to a handler of that world.
  add_handler(content, "rawRelayed", Answer::Script, "relay");
  // The product's answer to a relayed message, and the same relayed message answered through its
  // reply instead.
  add_handler(content, "rawRelayedGuarded", Answer::Guarded, "relay");
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "rawRelayReply",
                                                                         "relay");
  g_signal_connect(content, "script-message-with-reply-received::rawRelayReply",
                   G_CALLBACK(on_message_with_reply), nullptr);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      kq::bench::kRawRelay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "relay", nullptr, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  kq::startup_step("web view created");
#if GTK_MAJOR_VERSION >= 4
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
#else
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
#endif
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), app);
  webkit_web_view_load_uri(view,
                           editor_url != nullptr ? editor_url : "orvane://localhost/index.html");
  gtk_window_present(GTK_WINDOW(window));
  kq::startup_step("window shown");
}

}  // namespace

int main(int argc, char** argv) {
  kq::startup_step("main");
  roundtrips = argc > 1 && std::strcmp(argv[1], "roundtrips") == 0;
  typing = argc > 1 && std::strcmp(argv[1], "typing") == 0;
  if (argc > 2 && std::strcmp(argv[1], "editor") == 0) editor_url = argv[2];
  if (argc > 2 && std::strcmp(argv[1], "profile") == 0) profiled = argv[2];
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
