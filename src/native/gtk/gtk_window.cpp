// Windows and their web views on GTK 4 + WebKitGTK.
#include <gdk/x11/gdkx.h>

#include <cctype>
#include <cmath>

#include "native/gtk/gtk_backend.hpp"
#include "native/offline_page.hpp"

namespace kq::native::gtk {

namespace {

// The script world in which the bridge relay runs and the message handler listens. Page script
// and iframes cannot reach it.
constexpr const char* kBridgeWorld = "orvane-bridge";

std::uint32_t to_physical(int logical, double scale) {
  return static_cast<std::uint32_t>(std::lround(std::max(logical, 0) * scale));
}

std::int32_t to_physical_signed(double logical, double scale) {
  return static_cast<std::int32_t>(std::lround(logical * scale));
}

std::optional<std::pair<int, int>> x11_origin(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  ::Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0,
                        &x, &y, &child);
  return std::pair(x, y);
}

// Answers one request of a custom scheme; the answer is finished on the main thread.
class GtkSchemeResponder final : public SchemeResponder {
 public:
  GtkSchemeResponder(GtkPlatform& platform, WebKitURISchemeRequest* request,
                     std::weak_ptr<GtkWebviewImpl> webview)
      : platform_(platform),
        request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        webview_(std::move(webview)) {}

  ~GtkSchemeResponder() override {
    if (done_.exchange(true)) return;
    // Never answered (a dropped request): finished as a failed load, so that WebKit lets go of
    // it, on the main thread.
    WebKitURISchemeRequest* request = request_;
    auto fail = [request, webview = webview_] {
      auto view = webview.lock();
      if (view && view->alive()) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "dropped");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
      }
      g_object_unref(request);
    };
    if (platform_.is_main_thread()) {
      fail();
    } else {
      platform_.post(std::move(fail));
    }
  }

  void respond(http::Response response) override {
    if (done_.exchange(true)) return;
    WebKitURISchemeRequest* request = request_;
    if (platform_.is_main_thread()) {
      deliver(request, webview_, response);
      return;
    }
    platform_.post([request, webview = webview_, r = std::move(response)]() mutable {
      deliver(request, webview, r);
    });
  }

 private:
  // On the main thread: finishes the request if its web view is still there, and releases it.
  static void deliver(WebKitURISchemeRequest* request, const std::weak_ptr<GtkWebviewImpl>& webview,
                      http::Response& r) {
    auto view = webview.lock();
    if (view && view->alive()) finish(request, r);
    g_object_unref(request);
  }

  static void finish(WebKitURISchemeRequest* request, http::Response& r) {
    const gsize size = r.body.size();
    auto* body = new std::vector<std::uint8_t>(std::move(r.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) {
      if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0)
        webkit_uri_scheme_response_set_content_type(response, value.c_str());
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  GtkPlatform& platform_;
  WebKitURISchemeRequest* request_;
  std::weak_ptr<GtkWebviewImpl> webview_;
  std::atomic<bool> done_{false};
};

// The body of a scheme request, read on the main thread while the scheme handler runs.
//
// webkit_uri_scheme_request_get_http_body crashes the process when the body holds a Blob (see
// notes/webkitgtk-request-bodies.md), and nothing tells such a body apart before the call. The
// bridge therefore reads a body only for a request that carries the invoke key, which only the
// bridge's own script sends, and that script never sends a Blob.
struct SchemeBody {
  WebKitURISchemeRequest* request;
  std::size_t counted = 0;

  std::optional<std::size_t> size(std::size_t limit) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return counted = 0;
    std::size_t total = 0;
    bool failed = false;
    while (total <= limit) {
      const gssize n = g_input_stream_skip(stream, limit + 1 - total, nullptr, nullptr);
      if (n <= 0) {
        failed = n < 0;
        break;
      }
      total += static_cast<std::size_t>(n);
    }
    g_object_unref(stream);
    if (failed) return std::nullopt;
    return counted = total;
  }

  std::optional<std::vector<std::uint8_t>> read() {
    std::vector<std::uint8_t> body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    body.resize(counted);
    std::size_t filled = 0;
    for (;;) {
      if (filled == body.size()) body.resize(std::max<std::size_t>(body.size() * 2, 16384));
      const gssize n =
          g_input_stream_read(stream, body.data() + filled, body.size() - filled, nullptr, nullptr);
      if (n < 0) {
        g_object_unref(stream);
        return std::nullopt;
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    g_object_unref(stream);
    body.resize(filled);
    return body;
  }
};

}  // namespace

void dispatch_scheme_request(GtkWebviewImpl& webview, WebKitURISchemeRequest* request,
                             const SchemeHandler& handler) {
  http::Request r;
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) r.method = method;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) r.url = uri;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) r.headers.add(name, value);
  }
  auto body = std::make_shared<SchemeBody>(SchemeBody{request});
  r.body = http::RequestBody([body](std::size_t limit) { return body->size(limit); },
                             [body] { return body->read(); });
  handler(std::move(r), std::make_shared<GtkSchemeResponder>(webview.platform(), request,
                                                             webview.weak_from_this()));
}

// --- Web view ----------------------------------------------------------------------------------

GtkWebviewImpl::GtkWebviewImpl(GtkPlatform& platform, GtkWindowImpl& window, WebviewSpec desc)
    : platform_(platform), window_(window), spec_(std::move(desc)) {}

GtkWebviewImpl::~GtkWebviewImpl() {
  detach();
}

GtkWidget* GtkWebviewImpl::build() {
  for (const auto& [scheme, handler] : spec_.schemes) platform_.ensure_scheme(scheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const UserScript& script : spec_.scripts) {
    WebKitUserScript* s =
        webkit_user_script_new(script.source.c_str(),
                               script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
  }
  if (!spec_.bridge_relay_script.empty()) {
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        spec_.bridge_relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_script_unref(relay);
    webkit_user_content_manager_register_script_message_handler(content, "ipc", kBridgeWorld);
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(&on_message), this);
  }

  WebKitNetworkSession* session =
      spec_.incognito ? webkit_network_session_new_ephemeral() : platform_.network_session();
  if (g_object_get_data(G_OBJECT(session), "kq-downloads") == nullptr) {
    // No file is ever downloaded.
    g_object_set_data(G_OBJECT(session), "kq-downloads", GINT_TO_POINTER(1));
    g_signal_connect(session, "download-started",
                     G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer) {
                       webkit_download_cancel(download);
                     }),
                     nullptr);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "network-session",
                   session, "web-context", webkit_web_context_get_default(), nullptr)));
  g_object_unref(content);
  if (spec_.incognito) g_object_unref(session);
  g_object_set_data(G_OBJECT(view_), "kq-webview", this);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, !spec_.javascript_disabled);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_tabs_to_links(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (spec_.user_agent) webkit_settings_set_user_agent(settings, spec_.user_agent->c_str());

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&on_load_failed), this);
  g_signal_connect(view_, "close", G_CALLBACK(&on_close), this);
  // The offline page tries again as soon as the network comes back.
  g_signal_connect(g_network_monitor_get_default(), "network-changed",
                   G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer self) {
                     if (available) static_cast<GtkWebviewImpl*>(self)->retry_now();
                   }),
                   this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&on_script_dialog), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&on_process_terminated), this);

  GtkWidget* widget = GTK_WIDGET(view_);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  gtk_widget_set_visible(widget, spec_.visible);
  GtkWidget* container = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(container), widget);
  if (spec_.on_drag) install_drop_target(container);

  webkit_web_view_load_uri(view_, spec_.url.c_str());
  return container;
}

void GtkWebviewImpl::install_drop_target(GtkWidget* container) {
  // Drags of files over the web view are taken from the page and reported to the host instead.
  struct DragState {
    GtkWebviewImpl* self;
    bool entered = false;
    bool dropped = false;
    double x = 0, y = 0;
  };
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  gtk_drop_target_set_preload(target, TRUE);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  auto* state = new DragState{this};
  g_object_set_data_full(G_OBJECT(target), "kq-drag", state,
                         [](gpointer p) { delete static_cast<DragState*>(p); });

  auto paths_of = [](const GValue* value) {
    std::vector<std::string> paths;
    if (value == nullptr || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
    auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
    GSList* files = gdk_file_list_get_files(list);
    for (GSList* f = files; f != nullptr; f = f->next) {
      if (char* path = g_file_get_path(G_FILE(f->data))) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_slist_free(files);
    return paths;
  };
  static decltype(paths_of) s_paths_of = paths_of;

  // Positions go to the page in device pixels.
  auto emit = [](DragState* s, DragEvent::Kind kind, std::vector<std::string> paths, double x,
                 double y) {
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(s->self->view_));
    s->self->spec_.on_drag({kind, std::move(paths), x * scale, y * scale});
  };
  static decltype(emit) s_emit = emit;

  auto emit_enter_if_ready = [](GtkDropTarget* t, DragState* s) {
    const GValue* value = gtk_drop_target_get_value(t);
    if (s->entered || value == nullptr) return;
    s->entered = true;
    s_emit(s, DragEvent::Kind::Enter, s_paths_of(value), s->x, s->y);
  };
  static decltype(emit_enter_if_ready) s_enter = emit_enter_if_ready;

  g_signal_connect(target, "enter",
                   G_CALLBACK(+[](GtkDropTarget* t, double x, double y, gpointer) -> GdkDragAction {
                     auto* s = static_cast<DragState*>(g_object_get_data(G_OBJECT(t), "kq-drag"));
                     *s = DragState{s->self};
                     s->x = x;
                     s->y = y;
                     s_enter(t, s);
                     return GDK_ACTION_COPY;
                   }),
                   nullptr);
  g_signal_connect(target, "notify::value", G_CALLBACK(+[](GObject* t, GParamSpec*, gpointer) {
                     auto* s = static_cast<DragState*>(g_object_get_data(t, "kq-drag"));
                     s_enter(GTK_DROP_TARGET(t), s);
                   }),
                   nullptr);
  g_signal_connect(target, "motion",
                   G_CALLBACK(+[](GtkDropTarget* t, double x, double y, gpointer) -> GdkDragAction {
                     auto* s = static_cast<DragState*>(g_object_get_data(G_OBJECT(t), "kq-drag"));
                     s->x = x;
                     s->y = y;
                     if (!s->entered) {
                       s_enter(t, s);
                     } else {
                       s_emit(s, DragEvent::Kind::Over, {}, x, y);
                     }
                     return GDK_ACTION_COPY;
                   }),
                   nullptr);
  g_signal_connect(target, "drop",
                   G_CALLBACK(+[](GtkDropTarget* t, const GValue* value, double x, double y,
                                  gpointer) -> gboolean {
                     auto* s = static_cast<DragState*>(g_object_get_data(G_OBJECT(t), "kq-drag"));
                     s->dropped = true;
                     s_emit(s, DragEvent::Kind::Drop, s_paths_of(value), x, y);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(target, "leave", G_CALLBACK(+[](GtkDropTarget* t, gpointer) {
                     auto* s = static_cast<DragState*>(g_object_get_data(G_OBJECT(t), "kq-drag"));
                     // A drag the page never saw enter (its files not known yet) leaves
                     // unseen too.
                     if (s->entered && !s->dropped)
                       s_emit(s, DragEvent::Kind::Leave, {}, s->x, s->y);
                     s->entered = false;
                   }),
                   nullptr);
  gtk_widget_add_controller(container, GTK_EVENT_CONTROLLER(target));
}

void GtkWebviewImpl::try_close(std::function<void()> then) {
  if (view_ == nullptr) return then();
  on_closed_ = std::move(then);
  if (close_timeout_ != 0) g_source_remove(std::exchange(close_timeout_, 0));
  webkit_web_view_try_close(view_);
  close_timeout_ = g_timeout_add_seconds(
      3,
      +[](gpointer self) -> gboolean {
        auto* webview = static_cast<GtkWebviewImpl*>(self);
        webview->close_timeout_ = 0;
        if (auto closed = std::exchange(webview->on_closed_, nullptr)) closed();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkWebviewImpl::on_close(WebKitWebView*, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  if (webview->close_timeout_ != 0) g_source_remove(std::exchange(webview->close_timeout_, 0));
  if (auto then = std::exchange(webview->on_closed_, nullptr)) then();
}

gboolean GtkWebviewImpl::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                          gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  // The page asks the user whether to leave: their answer decides, however long it takes. Only
  // a "leave" answer closes (WebKit emits "close"); "stay" ends this attempt.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM &&
      webview->close_timeout_ != 0)
    g_source_remove(std::exchange(webview->close_timeout_, 0));
  return FALSE;  // WebKit shows the dialog
}

void GtkWebviewImpl::detach() {
  if (close_timeout_ != 0) g_source_remove(std::exchange(close_timeout_, 0));
  stop_retrying();
  g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
  on_closed_ = nullptr;
  if (view_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(view_, this);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  if (content != nullptr) g_signal_handlers_disconnect_by_data(content, this);
  g_object_set_data(G_OBJECT(view_), "kq-webview", nullptr);
  g_object_unref(view_);
  view_ = nullptr;
}

std::string GtkWebviewImpl::url() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr ? uri : "";
}

void GtkWebviewImpl::load_url(const std::string& url) {
  if (view_ != nullptr) webkit_web_view_load_uri(view_, url.c_str());
}

void GtkWebviewImpl::reload() {
  if (view_ != nullptr) webkit_web_view_reload(view_);
}

void GtkWebviewImpl::evaluate_script(const std::string& script,
                                     std::function<void(std::optional<std::string>)> done) {
  if (view_ == nullptr) {
    if (done) done("webview not found");
    return;
  }
  if (!done) {
    // Nobody waits for the outcome: no completion, so no result comes back from the page.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  using Done = std::function<void(std::optional<std::string>)>;
  webkit_web_view_evaluate_javascript(
      view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) g_object_unref(value);
        std::optional<std::string> message;
        if (error != nullptr) {
          message = error->message;
          g_error_free(error);
        }
        if (*callback) (*callback)(std::move(message));
      },
      new Done(std::move(done)));
}

void GtkWebviewImpl::call_async_function(const std::string& body,
                                         std::function<void(ScriptResult)> done) {
  if (view_ == nullptr) {
    if (done) done({"webview not found", {}});
    return;
  }
  using Done = std::function<void(ScriptResult)>;
  webkit_web_view_call_async_javascript_function(
      view_, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        ScriptResult out;
        if (error != nullptr) {
          out.error = error->message;
          g_error_free(error);
        } else if (value != nullptr) {
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          out.json = json != nullptr ? json : "null";
          g_free(json);
        }
        if (value != nullptr) g_object_unref(value);
        if (*callback) (*callback)(std::move(out));
      },
      new Done(std::move(done)));
}

void GtkWebviewImpl::execute_editing_command(const std::string& command) {
  if (view_ != nullptr) webkit_web_view_execute_editing_command(view_, command.c_str());
}

PhysicalPosition GtkWebviewImpl::position() const {
  if (view_ == nullptr) return {};
  graphene_point_t out;
  const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(view_)));
  GtkWidget* content = root != nullptr ? gtk_window_get_child(GTK_WINDOW(root)) : nullptr;
  if (content == nullptr || !gtk_widget_compute_point(GTK_WIDGET(view_), content, &origin, &out))
    return {};
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  return {to_physical_signed(out.x, scale), to_physical_signed(out.y, scale)};
}

PhysicalSize GtkWebviewImpl::size() const {
  if (view_ == nullptr) return {};
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  return {to_physical(gtk_widget_get_width(GTK_WIDGET(view_)), scale),
          to_physical(gtk_widget_get_height(GTK_WIDGET(view_)), scale)};
}

void GtkWebviewImpl::set_visible(bool visible) {
  if (view_ != nullptr) gtk_widget_set_visible(GTK_WIDGET(view_), visible);
}

void GtkWebviewImpl::focus() {
  if (view_ != nullptr) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void GtkWebviewImpl::set_zoom(double factor) {
  if (view_ != nullptr) webkit_web_view_set_zoom_level(view_, factor);
}

void GtkWebviewImpl::print() {
  if (view_ == nullptr) return;
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_));
  webkit_print_operation_run_dialog(operation, root != nullptr ? GTK_WINDOW(root) : nullptr);
  g_object_unref(operation);
}

void GtkWebviewImpl::on_message(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  if (!webview->spec_.on_message || !jsc_value_is_object(value)) return;
  // The relay posts {url, message} or {url, tooLarge: true}. The text is taken as UTF-8 once and
  // handed over without another copy.
  auto string_member = [value](const char* name) -> GBytes* {
    JSCValue* member = jsc_value_object_get_property(value, name);
    GBytes* bytes = member != nullptr && jsc_value_is_string(member)
                        ? jsc_value_to_string_as_bytes(member)
                        : nullptr;
    if (member != nullptr) g_object_unref(member);
    return bytes;
  };
  PostedMessage posted;
  GBytes* url = string_member("url");
  if (url == nullptr) return;
  gsize size = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(url, &size));
  posted.url.assign(chars != nullptr ? chars : "", size);
  g_bytes_unref(url);
  if (GBytes* text = string_member("message")) {
    chars = static_cast<const char*>(g_bytes_get_data(text, &size));
    posted.text = std::string_view(chars != nullptr ? chars : "", size);
    posted.storage = std::shared_ptr<const void>(
        text, [](const void* b) { g_bytes_unref(static_cast<GBytes*>(const_cast<void*>(b))); });
  } else if (jsc_value_object_has_property(value, "tooLarge")) {
    posted.too_large = true;
  } else {
    return;
  }
  webview->spec_.on_message(std::move(posted));
}

gboolean GtkWebviewImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);  // new windows are refused
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // A mail link goes to the desktop's mail program when the user followed it; the page
      // stays either way. Every other navigation is allowed.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      char* scheme = uri != nullptr ? g_uri_parse_scheme(uri) : nullptr;
      const bool mail = scheme != nullptr && g_ascii_strcasecmp(scheme, "mailto") == 0;
      g_free(scheme);
      if (!mail) break;
      webkit_policy_decision_ignore(decision);
      if (webkit_navigation_action_is_user_gesture(action))
        gtk_show_uri(webview->window_.gtk_window(), uri, GDK_CURRENT_TIME);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // A page the view cannot show is not shown in place of the current one (and nothing is
      // saved: downloads are cancelled by the session).
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
          !webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      break;
    }
    default:
      break;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

gboolean GtkWebviewImpl::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                        gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  webview->load_failed_ = true;
  // A navigation the policy stopped, or one cancelled by the next, is no failure to show.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return TRUE;
  // Once a page was shown, a navigation elsewhere that fails leaves it where it is; the first
  // page, or the page shown loaded again, that fails gives way to the offline page.
  const std::string failed = uri != nullptr ? uri : "";
  if (webview->page_shown_ && failed != webview->committed_uri_) return TRUE;
  webview->show_offline(failed, error);
  return TRUE;
}

void GtkWebviewImpl::show_offline(const std::string& uri, const GError* error) {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  const bool offline = !g_network_monitor_get_network_available(monitor) ||
                       (error != nullptr && error->domain == G_RESOLVER_ERROR);
  const std::string page =
      offline_page(offline ? OfflineReason::NoConnection : OfflineReason::Unreachable, uri);
  alternate_pending_ = true;
  offline_uri_ = uri;
  webkit_web_view_load_alternate_html(view_, page.c_str(), uri.c_str(), nullptr);
  if (retry_source_ != 0) g_source_remove(retry_source_);
  const auto delay = retry_delay(retries_++);
  retry_source_ = g_timeout_add_seconds(
      static_cast<guint>(delay.count()),
      +[](gpointer self) -> gboolean {
        auto* webview = static_cast<GtkWebviewImpl*>(self);
        webview->retry_source_ = 0;
        webview->retry_now();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkWebviewImpl::retry_now() {
  if (retry_source_ != 0) g_source_remove(std::exchange(retry_source_, 0));
  if (view_ != nullptr && showing_alternate_) webkit_web_view_load_uri(view_, offline_uri_.c_str());
}

void GtkWebviewImpl::stop_retrying() {
  if (retry_source_ != 0) g_source_remove(std::exchange(retry_source_, 0));
  retries_ = 0;
}

void GtkWebviewImpl::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  if (event == WEBKIT_LOAD_STARTED) webview->load_failed_ = false;
  if (event == WEBKIT_LOAD_COMMITTED) {
    webview->showing_alternate_ = std::exchange(webview->alternate_pending_, false);
    const char* committed = webkit_web_view_get_uri(view);
    webview->committed_uri_ = committed != nullptr ? committed : "";
  }
  if (event == WEBKIT_LOAD_FINISHED && !webview->load_failed_ && !webview->showing_alternate_) {
    webview->page_shown_ = true;
    webview->stop_retrying();
  }
  if (!webview->spec_.on_page_load) return;
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  webview->spec_.on_page_load(event == WEBKIT_LOAD_FINISHED, uri != nullptr ? uri : "");
}

GtkWidget* GtkWebviewImpl::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no new windows
}

void GtkWebviewImpl::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                           gpointer) {
  webkit_web_view_reload(view);
}

// --- Window --------------------------------------------------------------------------------------

GtkWindowImpl::GtkWindowImpl(GtkPlatform& platform, const WindowSpec& desc, WindowEvents events)
    : platform_(platform), label_(desc.label), spec_(desc), events_(std::move(events)) {
  window_ = GTK_WINDOW(gtk_application_window_new(platform_.app()));
  g_object_ref(window_);
  gtk_window_set_title(window_, spec_.title.c_str());
  gtk_window_set_resizable(window_, spec_.resizable);
  gtk_window_set_decorated(window_, spec_.decorations);
  gtk_window_set_deletable(window_, spec_.closable);
  if (spec_.decorations) {
    // The menu bar sits in the title bar, so the web view keeps the whole content area.
    GtkWidget* header = gtk_header_bar_new();
    menubar_ = gtk_popover_menu_bar_new_from_model(platform_.menu_model());
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header), menubar_);
    gtk_window_set_titlebar(window_, header);
  }
  gtk_widget_insert_action_group(GTK_WIDGET(window_), "app", platform_.actions());
  // The menus' accelerators act in the bubble phase: after the focused web view had the key and
  // its page did not prevent it.
  GtkEventController* shortcuts =
      gtk_shortcut_controller_new_for_model(G_LIST_MODEL(platform_.shortcuts()));
  gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_BUBBLE);
  gtk_widget_add_controller(GTK_WIDGET(window_), shortcuts);
  for (const char* state : {"notify::maximized", "notify::fullscreened"}) {
    g_signal_connect(window_, state, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       static_cast<GtkWindowImpl*>(self)->apply_size_constraints();
                     }),
                     this);
  }
  g_signal_connect(window_, "close-request", G_CALLBACK(&on_close_request), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&on_destroy), this);
  g_signal_connect(window_, "realize", G_CALLBACK(&on_realize), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(&on_notify_active), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(&on_notify_scale), this);
  // Theme changes are reported when the window's appearance changes: either setting may do it.
  dark_ = is_dark();
  for (const char* setting :
       {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
    g_signal_connect(gtk_settings_get_default(), setting,
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       const bool dark = w->is_dark();
                       if (dark == std::exchange(w->dark_, dark)) return;
                       if (w->events_.on_theme_changed) w->events_.on_theme_changed(dark);
                     }),
                     this);
  }
}

GtkWindowImpl::~GtkWindowImpl() {
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  stop_settling();
  stop_watching_xevents();
  if (!destroyed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    platform_.forget_window(this);
    if (webview_) webview_->detach();
    gtk_window_destroy(window_);
  }
  g_object_unref(window_);
}

std::shared_ptr<Webview> GtkWindowImpl::create_webview(WebviewSpec desc) {
  webview_ = std::make_shared<GtkWebviewImpl>(platform_, *this, std::move(desc));
  GtkWidget* content = webview_->build();
  gtk_window_set_child(window_, content);
  apply_size_constraints();
  return webview_;
}

void GtkWindowImpl::apply_size_constraints() {
  if (destroyed_) return;
  // While the compositor decides the size (maximized or full screen), the window takes any size:
  // a minimum or a fixed size then would make it commit a size other than the one configured,
  // which a Wayland compositor punishes by disconnecting the program. The constraints come back
  // when the state ends.
  const bool free = !gtk_window_is_maximized(window_) && !gtk_window_is_fullscreen(window_);
  gtk_window_set_resizable(window_, spec_.resizable || !free);
  if (!webview_ || webview_->view() == nullptr) return;
  const std::optional<LogicalSize> min = free ? spec_.min_size : std::nullopt;
  gtk_widget_set_size_request(GTK_WIDGET(webview_->view()),
                              min ? static_cast<int>(std::lround(min->width)) : -1,
                              min ? static_cast<int>(std::lround(min->height)) : -1);
}

int GtkWindowImpl::title_bar_height(int width) const {
  int height = 0;
  if (GtkWidget* titlebar = gtk_window_get_titlebar(window_))
    gtk_widget_measure(titlebar, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr,
                       nullptr);
  return height;
}

void GtkWindowImpl::set_inner_size(LogicalSize size) {
  if (destroyed_) return;
  // The default size of a GTK window counts the title bar and the frame: start from the title
  // bar, and correct by what the content area really got once it is laid out.
  requested_inner_ = size;
  ++inner_size_requests_;
  const int width = static_cast<int>(std::lround(size.width));
  gtk_window_set_default_size(window_, width,
                              static_cast<int>(std::lround(size.height)) + title_bar_height(width));
}

void GtkWindowImpl::correct_inner_size() {
  if (!requested_inner_ || gtk_window_is_maximized(window_) || gtk_window_is_fullscreen(window_))
    return;
  const LogicalSize want = *std::exchange(requested_inner_, std::nullopt);
  GtkWidget* content = gtk_window_get_child(window_);
  if (content == nullptr) return;
  const int dw = static_cast<int>(std::lround(want.width)) - gtk_widget_get_width(content);
  const int dh = static_cast<int>(std::lround(want.height)) - gtk_widget_get_height(content);
  if (dw == 0 && dh == 0) return;
  int width = 0, height = 0;
  gtk_window_get_default_size(window_, &width, &height);
  gtk_window_set_default_size(window_, width + dw, height + dh);
}

void GtkWindowImpl::show() {
  set_inner_size(spec_.inner_size);
  if (spec_.maximized || spec_.fullscreen) lift_size_constraints();
  if (spec_.maximized) gtk_window_maximize(window_);
  if (spec_.fullscreen) gtk_window_fullscreen(window_);
  if (!spec_.visible) return;
  gtk_window_present(window_);
  if (spec_.focus && webview_ && webview_->view() != nullptr)
    gtk_widget_grab_focus(GTK_WIDGET(webview_->view()));
}

void GtkWindowImpl::set_menu_model(GMenuModel* model) {
  if (menubar_ != nullptr)
    gtk_popover_menu_bar_set_menu_model(GTK_POPOVER_MENU_BAR(menubar_), model);
}

void GtkWindowImpl::on_realize(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (w->spec_.position) w->move_to(*w->spec_.position);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w->window_));
  g_signal_connect(surface, "layout", G_CALLBACK(&on_surface_layout), w);
  // GTK 4 has no signal for a window that moved; on X11 its configure events tell.
  if (GDK_IS_X11_SURFACE(surface) && w->xevent_display_ == nullptr) {
    w->xevent_display_ = gdk_surface_get_display(surface);
    w->last_outer_ = w->outer_position();
    g_signal_connect(w->xevent_display_, "xevent", G_CALLBACK(&on_xevent), w);
  }
}

gboolean GtkWindowImpl::on_xevent(GdkDisplay*, gpointer xevent, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != ConfigureNotify) return FALSE;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w->window_));
  if (surface == nullptr || event->xconfigure.window != gdk_x11_surface_get_xid(surface))
    return FALSE;
  // The event's own coordinates are relative to a window manager's frame, if any: read the
  // position on the root window once GDK has seen the event.
  std::weak_ptr<GtkWindowImpl> weak = w->weak_from_this();
  w->platform_.post([weak] {
    if (auto window = weak.lock(); window && !window->destroyed_) window->report_move();
  });
  return FALSE;  // GDK handles the event as usual
}

void GtkWindowImpl::report_move() {
  const PhysicalPosition outer = outer_position();
  if (last_outer_ == outer) return;
  last_outer_ = outer;
  if (events_.on_moved) events_.on_moved(outer);
}

void GtkWindowImpl::stop_watching_xevents() {
  if (xevent_display_ != nullptr) g_signal_handlers_disconnect_by_data(xevent_display_, this);
  xevent_display_ = nullptr;
}

void GtkWindowImpl::move_to(LogicalPosition position) {
  // GTK 4 leaves placement to the display server; X11 lets a client place its own window.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const double scale = gdk_surface_get_scale_factor(surface);
  XMoveWindow(display, gdk_x11_surface_get_xid(surface), to_physical_signed(position.x, scale),
              to_physical_signed(position.y, scale));
}

void GtkWindowImpl::on_surface_layout(GdkSurface*, int, int, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  // Allocation follows the layout: read the new inner size on the next turn. A size requested
  // in between is corrected by a later layout, one that had it.
  std::weak_ptr<GtkWindowImpl> weak = w->weak_from_this();
  w->platform_.post([weak, requests = w->inner_size_requests_] {
    auto window = weak.lock();
    if (!window || window->destroyed_) return;
    if (requests == window->inner_size_requests_) window->correct_inner_size();
    const PhysicalSize inner = window->inner_size();
    if (inner == window->last_inner_ || inner.width == 0) return;
    window->last_inner_ = inner;
    if (window->events_.on_resized) window->events_.on_resized(inner);
  });
}

void GtkWindowImpl::on_notify_active(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (w->events_.on_focus_changed) w->events_.on_focus_changed(w->is_focused());
}

void GtkWindowImpl::on_notify_scale(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const double scale = w->scale_factor();
  if (scale == w->last_scale_) return;
  w->last_scale_ = scale;
  if (w->events_.on_scale_changed) w->events_.on_scale_changed(scale, w->inner_size());
}

gboolean GtkWindowImpl::on_close_request(GtkWindow*, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->close();
  return TRUE;  // the close flow decides
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (w->destroyed_) return;
  auto keep = w->shared_from_this();  // the destroyed handler may drop the last owner
  w->destroyed_ = true;
  g_signal_handlers_disconnect_by_data(w->window_, w);
  w->stop_settling();
  w->stop_watching_xevents();
  w->platform_.forget_window(w);
  if (w->webview_) w->webview_->detach();
  if (w->events_.on_destroyed) w->events_.on_destroyed();
}

void GtkWindowImpl::close() {
  if (destroyed_) return;
  auto keep = shared_from_this();
  if (events_.on_close_requested && !events_.on_close_requested()) return;
  // The page's beforeunload has its say before the window goes.
  if (!webview_) return destroy();
  webview_->try_close([weak = weak_from_this()] {
    if (auto window = weak.lock()) window->destroy();
  });
}

void GtkWindowImpl::destroy() {
  if (destroyed_) return;
  gtk_window_destroy(window_);
  // GTK 4 emits "destroy" only when the last reference goes, and this object keeps one until it
  // is released itself: finish the destruction now.
  on_destroy(GTK_WIDGET(window_), this);
}

std::string GtkWindowImpl::title() const {
  const char* t = gtk_window_get_title(window_);
  return t != nullptr ? t : "";
}

void GtkWindowImpl::set_title(const std::string& title) {
  if (!destroyed_) gtk_window_set_title(window_, title.c_str());
}

double GtkWindowImpl::scale_factor() const {
  return destroyed_ ? 1.0 : gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

PhysicalSize GtkWindowImpl::inner_size() const {
  if (destroyed_) return {};
  GtkWidget* content = gtk_window_get_child(window_);
  if (content == nullptr) return {};
  const double scale = scale_factor();
  return {to_physical(gtk_widget_get_width(content), scale),
          to_physical(gtk_widget_get_height(content), scale)};
}

PhysicalSize GtkWindowImpl::outer_size() const {
  if (destroyed_) return {};
  const double scale = scale_factor();
  return {to_physical(gtk_widget_get_width(GTK_WIDGET(window_)), scale),
          to_physical(gtk_widget_get_height(GTK_WIDGET(window_)), scale)};
}

PhysicalPosition GtkWindowImpl::outer_position() const {
  if (destroyed_) return {};
  const auto origin = x11_origin(window_);
  return origin ? PhysicalPosition{origin->first, origin->second} : PhysicalPosition{};
}

PhysicalPosition GtkWindowImpl::inner_position() const {
  PhysicalPosition outer = outer_position();
  if (destroyed_) return outer;
  GtkWidget* content = gtk_window_get_child(window_);
  graphene_point_t out;
  const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  if (content != nullptr && gtk_widget_compute_point(content, GTK_WIDGET(window_), &origin, &out)) {
    const double scale = scale_factor();
    outer.x += to_physical_signed(out.x, scale);
    outer.y += to_physical_signed(out.y, scale);
  }
  return outer;
}

std::optional<Monitor> GtkWindowImpl::current_monitor() const {
  if (destroyed_) return std::nullopt;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (surface == nullptr) return platform_.primary_monitor();
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
  if (monitor == nullptr) return platform_.primary_monitor();
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  for (const Monitor& m : platform_.monitors()) {
    const int scale = gdk_monitor_get_scale_factor(monitor);
    if (m.position.x == geometry.x * scale && m.position.y == geometry.y * scale) return m;
  }
  return platform_.primary_monitor();
}

bool GtkWindowImpl::is_focused() const {
  return !destroyed_ && gtk_window_is_active(window_);
}
bool GtkWindowImpl::is_maximized() const {
  return !destroyed_ && gtk_window_is_maximized(window_);
}
bool GtkWindowImpl::is_fullscreen() const {
  return !destroyed_ && gtk_window_is_fullscreen(window_);
}
bool GtkWindowImpl::is_visible() const {
  return !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}
bool GtkWindowImpl::is_resizable() const {
  return !destroyed_ && gtk_window_get_resizable(window_);
}
bool GtkWindowImpl::is_decorated() const {
  return !destroyed_ && gtk_window_get_decorated(window_);
}

bool GtkWindowImpl::is_minimized() const {
  if (destroyed_) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  return surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

bool GtkWindowImpl::is_dark() const {
  gboolean prefer_dark = FALSE;
  char* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme, nullptr);
  bool dark = prefer_dark;
  if (theme != nullptr) {
    std::string name(theme);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dark = dark || name.find("dark") != std::string::npos;
    g_free(theme);
  }
  return dark;
}

void GtkWindowImpl::minimize() {
  request_state([](GtkWindowImpl& w) { gtk_window_minimize(w.window_); });
}

void GtkWindowImpl::toggle_maximize() {
  request_state([](GtkWindowImpl& w) {
    if (gtk_window_is_maximized(w.window_)) {
      gtk_window_unmaximize(w.window_);
    } else {
      w.lift_size_constraints();
      gtk_window_maximize(w.window_);
    }
  });
}

bool GtkWindowImpl::is_closable() const {
  return !destroyed_ && gtk_window_get_deletable(window_);
}

void GtkWindowImpl::set_resizable(bool resizable) {
  spec_.resizable = resizable;
  apply_size_constraints();
}

void GtkWindowImpl::set_decorated(bool decorated) {
  spec_.decorations = decorated;
  if (!destroyed_) gtk_window_set_decorated(window_, decorated);
}

void GtkWindowImpl::set_closable(bool closable) {
  spec_.closable = closable;
  if (!destroyed_) gtk_window_set_deletable(window_, closable);
}

void GtkWindowImpl::set_min_inner_size(std::optional<LogicalSize> size) {
  // The window cannot become smaller than its content asks for.
  spec_.min_size = size;
  apply_size_constraints();
}

void GtkWindowImpl::set_outer_position(LogicalPosition position) {
  if (!destroyed_) move_to(position);
}

void GtkWindowImpl::maximize() {
  request_state([](GtkWindowImpl& w) {
    w.lift_size_constraints();
    gtk_window_maximize(w.window_);
  });
}

void GtkWindowImpl::lift_size_constraints() {
  // Before the compositor is asked to decide the size; the state's notification puts them back
  // if it declines.
  gtk_window_set_resizable(window_, TRUE);
  if (webview_ && webview_->view() != nullptr)
    gtk_widget_set_size_request(GTK_WIDGET(webview_->view()), -1, -1);
}

void GtkWindowImpl::unmaximize() {
  request_state([](GtkWindowImpl& w) { gtk_window_unmaximize(w.window_); });
}

void GtkWindowImpl::unminimize() {
  present();
}

void GtkWindowImpl::set_fullscreen(bool fullscreen) {
  if (fullscreen) {
    request_state([](GtkWindowImpl& w) {
      w.lift_size_constraints();
      gtk_window_fullscreen(w.window_);
    });
  } else {
    request_state([](GtkWindowImpl& w) { gtk_window_unfullscreen(w.window_); });
  }
}

void GtkWindowImpl::hide() {
  if (!destroyed_) gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
}

void GtkWindowImpl::toggle_fullscreen() {
  request_state([](GtkWindowImpl& w) {
    if (gtk_window_is_fullscreen(w.window_)) {
      gtk_window_unfullscreen(w.window_);
    } else {
      w.lift_size_constraints();
      gtk_window_fullscreen(w.window_);
    }
  });
}

void GtkWindowImpl::present() {
  request_state([](GtkWindowImpl& w) { gtk_window_present(w.window_); });
}

// A Wayland compositor works out the size of its next configure from the state the window last
// committed, and disconnects a program whose committed size differs from a maximized or full-screen
// size it configured. A request made before the window committed the previous one (or its first
// frame after being shown) can get a size it cannot match: Weston leaving full screen before a
// maximize was committed configures "maximized, 0 by 0". So on Wayland each state request waits
// for the compositor's answer and the frame that commits it before the next one goes out; a
// minimized window paints no frames, and a request it makes waits at most half a second.
void GtkWindowImpl::request_state(void (*change)(GtkWindowImpl&)) {
  if (destroyed_) return;
  state_requests_.push_back(change);
  if (settling_clock_ == nullptr) settle_next();
}

void GtkWindowImpl::settle_next() {
  while (!destroyed_ && !state_requests_.empty()) {
    const auto change = state_requests_.front();
    state_requests_.pop_front();
    change(*this);
    GtkWidget* widget = GTK_WIDGET(window_);
    if (!platform_.on_wayland() || !gtk_widget_get_mapped(widget)) continue;
    // The compositor's configure is in once the round trip is back; the next frame commits it.
    gdk_display_sync(gtk_widget_get_display(widget));
    if (destroyed_ || !gtk_widget_get_mapped(widget)) continue;
    // Held: hiding the window in the meantime lets go of its clock.
    settling_clock_ = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(widget)));
    g_signal_connect(settling_clock_, "after-paint", G_CALLBACK(&on_after_paint), this);
    settle_timeout_ = g_timeout_add(
        500,
        +[](gpointer self) -> gboolean {
          static_cast<GtkWindowImpl*>(self)->settle_timeout_ = 0;  // ends by returning
          on_after_paint(nullptr, self);
          return G_SOURCE_REMOVE;
        },
        this);
    gtk_widget_queue_draw(widget);
    return;
  }
}

void GtkWindowImpl::on_after_paint(GdkFrameClock*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto keep = w->shared_from_this();
  w->stop_settling();
  w->settle_next();
}

void GtkWindowImpl::stop_settling() {
  if (settling_clock_ != nullptr) {
    g_signal_handlers_disconnect_by_data(settling_clock_, this);
    g_object_unref(std::exchange(settling_clock_, nullptr));
  }
  if (settle_timeout_ != 0) g_source_remove(std::exchange(settle_timeout_, 0));
}

}  // namespace kq::native::gtk
