// Web views: a WebKitWebView filling a window's content area.
#include <cmath>

#include "native/external_link.hpp"
#include "native/gtk/gtk_object.hpp"
#include "native/gtk/gtk_permissions.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_question.hpp"
#include "native/gtk/gtk_webview.hpp"
#include "native/gtk/gtk_window.hpp"
#include "native/main_thread.hpp"
#include "native/offline_page.hpp"

namespace kq::native::gtk {

namespace {

// The script world in which the bridge relay runs and the message handler listens. Page script
// and iframes cannot reach it.
constexpr const char* kBridgeWorld = "orvane-bridge";

using UserScriptPtr = std::unique_ptr<WebKitUserScript, GFreeWith<webkit_user_script_unref>>;

// After a context menu (a spelling suggestion picked, say) the keyboard goes back to the page,
// where it was: GTK would otherwise give it to the next widget that takes it, the menu bar.
void give_back_keyboard(WebKitWebView* view, gpointer) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        GtkWidget* widget = GTK_WIDGET(data);
        GtkWindow* window = window_of(widget);
        if (window != nullptr && focus_of(window) != widget) gtk_widget_grab_focus(widget);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

}  // namespace

GtkWebviewImpl::GtkWebviewImpl(GtkPlatform& platform, GtkWindowImpl& window,
                               WebviewDescription desc)
    : platform_(platform),
      window_(window),
      desc_(std::move(desc)),
      retry_({.start_timer = [this](std::chrono::seconds delay) { start_retry_timer(delay); },
              .cancel_timer =
                  [this] {
                    if (retry_source_ != 0) g_source_remove(std::exchange(retry_source_, 0));
                  },
              .load = [this](const std::string& uri) { load_url(uri); },
              .reload =
                  [this] {
                    if (view_) webkit_web_view_reload(view_.get());
                  },
              .show_own_page = [this](OfflineReason reason,
                                      const std::string& uri) { show_own_page(reason, uri); }}) {}

GtkWebviewImpl::~GtkWebviewImpl() {
  detach();
}

GtkWidget* GtkWebviewImpl::build() {
  for (const auto& [scheme, handler] : desc_.schemes) platform_.ensure_scheme(scheme);
  create_view(user_content().get());
  g_object_set_data(G_OBJECT(view_.get()), data_key::kWebview, this);
  refuse_downloads();
  apply_settings();
  connect_signals();
  GtkWidget* box = make_container();
  platform_.memory_watch().start();
  webkit_web_view_load_uri(view_.get(), desc_.url.c_str());
  return box;
}

GObjectPtr<WebKitUserContentManager> GtkWebviewImpl::user_content() {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const UserScript& script : desc_.scripts) {
    const UserScriptPtr s(
        webkit_user_script_new(script.source.c_str(),
                               script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), s.get());
  }
  if (!desc_.content_rules.empty()) platform_.add_content_rules(content.get(), desc_.content_rules);
  if (desc_.bridge_relay_script.empty()) return content;
  const UserScriptPtr relay(webkit_user_script_new_for_world(
      desc_.bridge_relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), relay.get());
  const std::string handler(kMessageHandlerName);
  register_message_handler(content.get(), handler.c_str(), kBridgeWorld);
  g_signal_connect(content.get(), ("script-message-received::" + handler).c_str(),
                   G_CALLBACK(&on_message), this);
  return content;
}

void GtkWebviewImpl::refuse_downloads() {
  // Downloads start in the view's website data: its network session, or on WebKitGTK 4.1 its
  // web context. Each is told once.
  GObject* downloads = downloads_of(view_.get());
  if (g_object_get_data(downloads, data_key::kDownloads) != nullptr) return;
  g_object_set_data(downloads, data_key::kDownloads, GINT_TO_POINTER(1));
  g_signal_connect(downloads, "download-started",
                   G_CALLBACK(+[](GObject*, WebKitDownload* download, gpointer) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
}

void GtkWebviewImpl::apply_settings() {
  WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
  webkit_settings_set_enable_javascript(settings, !desc_.javascript_disabled);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_tabs_to_links(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (desc_.user_agent) webkit_settings_set_user_agent(settings, desc_.user_agent->c_str());
}

void GtkWebviewImpl::connect_signals() {
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&on_decide_policy), this);
  g_signal_connect(view_.get(), "create", G_CALLBACK(&on_create), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&on_load_changed), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&on_load_failed), this);
  g_signal_connect(view_.get(), "load-failed-with-tls-errors",
                   G_CALLBACK(&on_load_failed_with_tls_errors), this);
  g_signal_connect(view_.get(), "close", G_CALLBACK(&on_close), this);
  g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(&on_script_dialog), this);
  ask_for_permissions(*this);
  g_signal_connect(view_.get(), "context-menu-dismissed", G_CALLBACK(&give_back_keyboard), nullptr);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(&on_process_terminated), this);
}

GtkWidget* GtkWebviewImpl::make_container() {
  GtkWidget* widget = GTK_WIDGET(view_.get());
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  gtk_widget_set_visible(widget, desc_.visible);
  GtkWidget* box = box_around(widget);
  count_input(box);
  if (desc_.on_drag) install_drop_target(box);
  show_widget(box);
  return box;
}

void GtkWebviewImpl::pressed() {
  ++input_;
  platform_.input_seen();
  retry_.pressed();  // a view whose content process ended loads again
}

// Closing asks the page first. WebKit's "close" alone does not say the page agreed: WebKit also
// emits it when the web process has not taken the request within a few milliseconds, even if the
// page then asks the user. So an attempt ends when the web process has handled the request (a
// script evaluated after it has come back), and then:
//   - the user answered the page's leave dialog during the attempt: their answer decides;
//   - otherwise the window goes if WebKit emitted "close" (the page did not object).
// A web process that WebKit reports unresponsive, with no dialog up, lets the window go.
void GtkWebviewImpl::try_close(std::function<void()> then) {
  if (!view_) return then();
  // A close request while one is pending joins it.
  const bool pending = static_cast<bool>(closing_.then);
  closing_.then = std::move(then);
  if (pending) return;
  closing_.page_closed = false;
  closing_.answer.reset();
  const unsigned attempt = ++closing_.attempt;
  webkit_web_view_try_close(view_.get());
  // A page WebKit need not ask closes at once (WebKit emitted "close" inside try_close).
  if (closing_.page_closed) return finish_close();
  using Weak = std::weak_ptr<GtkWebviewImpl>;
  webkit_web_view_evaluate_javascript(
      view_.get(), "0", -1, kBridgeWorld, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::pair<Weak, unsigned>> waiting(
            static_cast<std::pair<Weak, unsigned>*>(data));
        GError* error = nullptr;
        const auto value = GObjectPtr<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
        const GErrorPtr failure(error);  // only that it came back counts
        const auto webview = waiting->first.lock();
        if (webview && webview->closing_.then && webview->closing_.attempt == waiting->second)
          webview->page_answered();
      },
      new std::pair<Weak, unsigned>(weak_from_this(), attempt));
  closing_.watch = g_timeout_add_seconds(
      3,
      +[](gpointer self) -> gboolean {
        auto* webview = static_cast<GtkWebviewImpl*>(self);
        if (webview->closing_.dialog_up ||
            webkit_web_view_get_is_web_process_responsive(webview->view_.get()))
          return G_SOURCE_CONTINUE;  // asked again every three seconds while the close waits
        webview->closing_.watch = 0;
        webview->finish_close();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkWebviewImpl::page_answered() {
  const bool leave = closing_.answer.value_or(closing_.page_closed);
  if (leave) return finish_close();
  end_close_attempt();
}

void GtkWebviewImpl::end_close_attempt() {
  if (closing_.watch != 0) g_source_remove(std::exchange(closing_.watch, 0));
  closing_.then = nullptr;
}

void GtkWebviewImpl::finish_close() {
  auto then = std::exchange(closing_.then, nullptr);
  end_close_attempt();
  if (then) then();
}

void GtkWebviewImpl::on_close(WebKitWebView*, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  if (webview->closing_.then) webview->closing_.page_closed = true;
}

gboolean GtkWebviewImpl::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                          gpointer self) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;  // WebKit shows the dialog
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  // Showing the own page in place of a failed reload asks the page it replaces once more: the
  // person who chose to leave it is not asked twice.
  if (webview->retry_.own_page_pending()) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  webview->ask_to_leave(dialog);
  return TRUE;
}

// The page asks the user whether to leave. The dialog is the program's own, so that the answer is
// known: it decides a pending close, however long the user takes.
void GtkWebviewImpl::ask_to_leave(WebKitScriptDialog* request) {
  closing_.dialog_up = true;
  ask(window_.gtk_window(),
      {.title = "Leave Page?",
       .text = "Leave this page?",
       .detail = "Changes you made may not be saved.",
       .no = "Stay on Page",
       .yes = "Leave Page"},
      [webview = weak_from_this(), request = webkit_script_dialog_ref(request)](bool leave) {
        if (auto w = webview.lock()) {
          w->closing_.dialog_up = false;
          if (w->closing_.then) w->closing_.answer = leave;
        }
        webkit_script_dialog_confirm_set_confirmed(request, leave);
        webkit_script_dialog_close(request);
        webkit_script_dialog_unref(request);
      });
}

// The network monitor is first asked for once a load fails: made earlier, its netlink socket is a
// source and a file descriptor that every pass of the main loop prepares, polls and checks (one of
// the sources the program added to WebKit's own) for a signal that only the own page needs.
void GtkWebviewImpl::watch_network() {
  if (watching_network_) return;
  watching_network_ = true;
  // The own page tries again as soon as the network comes back.
  g_signal_connect(g_network_monitor_get_default(), "network-changed",
                   G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer self) {
                     if (available) static_cast<GtkWebviewImpl*>(self)->retry_.network_back();
                   }),
                   this);
}

void GtkWebviewImpl::detach() {
  end_close_attempt();
  retry_.view_gone();
  if (watching_network_)
    g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
  if (!view_) return;
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_.get());
  if (content != nullptr) g_signal_handlers_disconnect_by_data(content, this);
  g_object_set_data(G_OBJECT(view_.get()), data_key::kWebview, nullptr);
  view_.reset();
}

std::string GtkWebviewImpl::url() const {
  KQ_MAIN_THREAD_ONLY();
  const char* uri = view_ ? webkit_web_view_get_uri(view_.get()) : nullptr;
  return uri != nullptr ? uri : "";
}

void GtkWebviewImpl::load_url(const std::string& url) {
  KQ_MAIN_THREAD_ONLY();
  if (view_) webkit_web_view_load_uri(view_.get(), url.c_str());
}

void GtkWebviewImpl::reload() {
  KQ_MAIN_THREAD_ONLY();
  if (view_) webkit_web_view_reload(view_.get());
}

void GtkWebviewImpl::evaluate_script(const std::string& script,
                                     std::function<void(std::optional<std::string>)> done) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) {
    if (done) done("webview not found");
    return;
  }
  if (!done) {
    // Nobody waits for the outcome: no completion, so no result comes back from the page.
    webkit_web_view_evaluate_javascript(view_.get(), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return;
  }
  using Done = std::function<void(std::optional<std::string>)>;
  webkit_web_view_evaluate_javascript(
      view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        GError* error = nullptr;
        const auto value = GObjectPtr<JSCValue>::adopt(  // only the outcome counts
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
        const GErrorPtr failure(error);
        std::optional<std::string> message;
        if (failure) message = failure->message;
        if (*callback) (*callback)(std::move(message));
      },
      new Done(std::move(done)));
}

void GtkWebviewImpl::evaluate_in_bridge_world(const std::string& script) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return;
  // No completion: no result comes back from the page.
  webkit_web_view_evaluate_javascript(view_.get(), script.data(),
                                      static_cast<gssize>(script.size()), kBridgeWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkWebviewImpl::call_async_function(const std::string& body,
                                         std::function<void(ScriptResult)> done) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) {
    if (done) done({"webview not found", {}});
    return;
  }
  using Done = std::function<void(ScriptResult)>;
  webkit_web_view_call_async_javascript_function(
      view_.get(), body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
      nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        GError* error = nullptr;
        const auto value =
            GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error));
        const GErrorPtr failure(error);
        ScriptResult out;
        if (failure) {
          out.error = failure->message;
        } else if (value) {
          const GCharPtr json(
              jsc_value_is_undefined(value.get()) ? nullptr : jsc_value_to_json(value.get(), 0));
          out.json = json ? json.get() : "null";
        }
        if (*callback) (*callback)(std::move(out));
      },
      new Done(std::move(done)));
}

void GtkWebviewImpl::call_function(const std::string& body, std::vector<ScriptArgument> arguments) {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return;
  GVariantBuilder members;
  g_variant_builder_init(&members, G_VARIANT_TYPE_VARDICT);
  for (ScriptArgument& argument : arguments) {
    GVariant* value = nullptr;
    if (const double* number = std::get_if<double>(&argument.value)) {
      value = g_variant_new_double(*number);
    } else {
      // The text is handed over as it is, without a copy or another check: a string variant's
      // bytes are its UTF-8 and the terminating zero, which std::string keeps after its end.
      auto* text = new std::string(std::move(std::get<std::string>(argument.value)));
      const GBytesPtr bytes(g_bytes_new_with_free_func(
          text->c_str(), text->size() + 1, [](gpointer p) { delete static_cast<std::string*>(p); },
          text));
      value = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes.get(), TRUE);
    }
    g_variant_builder_add(&members, "{sv}", argument.name.c_str(), value);
  }
  GVariant* dictionary = g_variant_ref_sink(g_variant_builder_end(&members));
  // No completion: nobody waits for the outcome, so no result comes back from the page.
  webkit_web_view_call_async_javascript_function(view_.get(), body.data(),
                                                 static_cast<gssize>(body.size()), dictionary,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(dictionary);
}

void GtkWebviewImpl::execute_editing_command(const std::string& command) {
  KQ_MAIN_THREAD_ONLY();
  if (view_) webkit_web_view_execute_editing_command(view_.get(), command.c_str());
}

PhysicalPosition GtkWebviewImpl::position() const {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return {};
  GtkWidget* content = window_.content_area();
  const auto at =
      content != nullptr ? translate(GTK_WIDGET(view_.get()), content, 0, 0) : std::nullopt;
  if (!at) return {};
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_.get()));
  return {to_physical_signed(at->first, scale), to_physical_signed(at->second, scale)};
}

PhysicalSize GtkWebviewImpl::size() const {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return {};
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_.get()));
  return {to_physical(width_of(GTK_WIDGET(view_.get())), scale),
          to_physical(height_of(GTK_WIDGET(view_.get())), scale)};
}

void GtkWebviewImpl::set_visible(bool visible) {
  KQ_MAIN_THREAD_ONLY();
  if (view_) gtk_widget_set_visible(GTK_WIDGET(view_.get()), visible);
}

void GtkWebviewImpl::focus() {
  KQ_MAIN_THREAD_ONLY();
  if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

void GtkWebviewImpl::set_zoom(double factor) {
  KQ_MAIN_THREAD_ONLY();
  if (view_) webkit_web_view_set_zoom_level(view_.get(), factor);
}

void GtkWebviewImpl::print() {
  KQ_MAIN_THREAD_ONLY();
  if (!view_) return;
  const auto operation =
      GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_.get()));
  webkit_print_operation_run_dialog(operation.get(), window_of(GTK_WIDGET(view_.get())));
}

void GtkWebviewImpl::on_message(WebKitUserContentManager*, ScriptMessage message, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  JSCValue* value = message_value(message);
  if (!webview->desc_.on_message || !jsc_value_is_string(value)) return;
  // The relay posts one string (read_relay_post). It is taken as UTF-8 once, and its text handed
  // over without another copy.
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return;
  gsize size = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  const std::string_view posted(chars != nullptr ? chars : "", chars != nullptr ? size : 0);
  std::optional<kq::PostedMessage> read =
      read_relay_post(posted, std::shared_ptr<const void>(std::move(bytes)));
  if (read) webview->desc_.on_message(std::move(*read));
}

gboolean GtkWebviewImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // No window of ours opens; what the user clicked may go to the browser.
      webview->hand_off(webkit_navigation_policy_decision_get_navigation_action(
                            WEBKIT_NAVIGATION_POLICY_DECISION(decision)),
                        &new_window_link_to_hand_off);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // A mail link goes to the desktop's mail program when the user followed it; the page
      // stays either way. Every other navigation is allowed.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const GCharPtr scheme(uri != nullptr ? g_uri_parse_scheme(uri) : nullptr);
      const bool mail = scheme && g_ascii_strcasecmp(scheme.get(), "mailto") == 0;
      if (!mail) break;
      webkit_policy_decision_ignore(decision);
      webview->hand_off(action, &mail_link_to_hand_off);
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
  // The offline page may stand in for the page shown (see OfflineRetry).
  const std::string failed = uri != nullptr ? uri : "";
  webview->watch_network();
  const bool offline = !g_network_monitor_get_network_available(g_network_monitor_get_default()) ||
                       (error != nullptr && error->domain == G_RESOLVER_ERROR);
  webview->retry_.load_failed(failed,
                              offline ? OfflineReason::NoConnection : OfflineReason::Unreachable,
                              webview->committed_uri_);
  return TRUE;
}

// The main frame's certificate is not one the system trusts: the load fails (WebKit's policy, which
// is never relaxed), and the own page says why. Handled here, the load fails without
// "load-failed".
gboolean GtkWebviewImpl::on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                        GTlsCertificateFlags, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  webview->load_failed_ = true;
  webview->retry_.load_failed(uri != nullptr ? uri : "", OfflineReason::Untrusted,
                              webview->committed_uri_);
  return TRUE;
}

void GtkWebviewImpl::show_own_page(OfflineReason reason, const std::string& uri) {
  watch_network();
  if (view_)
    webkit_web_view_load_alternate_html(view_.get(), offline_page(reason, uri).c_str(), uri.c_str(),
                                        nullptr);
}

void GtkWebviewImpl::start_retry_timer(std::chrono::seconds delay) {
  retry_source_ = g_timeout_add_seconds(
      static_cast<guint>(delay.count()),
      +[](gpointer self) -> gboolean {
        auto* webview = static_cast<GtkWebviewImpl*>(self);
        webview->retry_source_ = 0;
        webview->retry_.timer_fired();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkWebviewImpl::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  if (event == WEBKIT_LOAD_STARTED) webview->load_failed_ = false;
  if (event == WEBKIT_LOAD_COMMITTED) {
    // WebKit reports the commits of the main frame alone, and none for a same-document change.
    ++webview->committed_documents_;
    webview->retry_.committed();
    const char* committed = webkit_web_view_get_uri(view);
    webview->committed_uri_ = committed != nullptr ? committed : "";
  }
  if (event == WEBKIT_LOAD_FINISHED && !webview->load_failed_) webview->retry_.finished();
  if (event == WEBKIT_LOAD_FINISHED) webview->platform_.page_loaded();
  if (!webview->desc_.on_page_load) return;
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  webview->desc_.on_page_load(event == WEBKIT_LOAD_FINISHED, uri != nullptr ? uri : "");
}

GtkWidget* GtkWebviewImpl::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer self) {
  // window.open: no window of ours opens; what the user clicked may go to the browser.
  static_cast<GtkWebviewImpl*>(self)->hand_off(action, &new_window_link_to_hand_off);
  return nullptr;
}

// Hands what `action` asks for, as `link_for` rewrites it, to the desktop's program for it: only
// for a user's gesture, and once per press of a key or button, whatever the page makes of it
// (frames, timers and further navigations run within the same gesture).
void GtkWebviewImpl::hand_off(WebKitNavigationAction* action,
                              std::optional<std::string> (*link_for)(std::string_view)) {
  if (!webkit_navigation_action_is_user_gesture(action) || handed_off_input_ == input_) return;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto link = uri != nullptr ? link_for(uri) : std::nullopt;
  if (!link) return;
  handed_off_input_ = input_;
  show_uri(window_.gtk_window(), link->c_str());
}

void GtkWebviewImpl::on_process_terminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  // An end for the memory the page held (the program's watch, or WebKit's own limit) counts
  // towards the crash loop too, and tells the person why.
  webview->retry_.process_ended(CrashReloads::Clock::now(),
                                uri != nullptr ? uri : webview->desc_.url,
                                reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ||
                                    webview->platform_.memory_watch().ended_by_watch());
}

}  // namespace kq::native::gtk
