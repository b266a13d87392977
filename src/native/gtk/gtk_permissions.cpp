#include "native/gtk/gtk_permissions.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "native/gtk/gtk_object.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_question.hpp"
#include "native/gtk/gtk_webview.hpp"
#include "native/gtk/gtk_window.hpp"
#include "native/main_thread.hpp"
#include "native/permission_answers.hpp"

namespace kq::native::gtk {

namespace {

// The kind of a request WebKit raises; none for a kind this WebKit knows and the program not
// (which WebKit then denies, as before).
std::optional<PermissionKind> kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media) != FALSE)
      return PermissionKind::Screen;
    const bool audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
    const bool video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    if (audio && video) return PermissionKind::MicrophoneAndCamera;
    return video ? PermissionKind::Camera : PermissionKind::Microphone;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Location;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::ClipboardRead;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::DeviceInfo;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return PermissionKind::ProtectedMedia;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::PointerLock;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request))
    return PermissionKind::StorageAccess;
  if (asks_for_media_plugins(request)) return PermissionKind::MediaPlugins;
  return std::nullopt;
}

// The kind a permission query names (navigator.permissions.query), where the program keeps it.
std::optional<PermissionKind> kind_named_by_query(const char* name) {
  const std::string n = name != nullptr ? name : "";
  if (n == "notifications") return PermissionKind::Notifications;
  if (n == "geolocation") return PermissionKind::Location;
  if (n == "microphone") return PermissionKind::Microphone;
  if (n == "camera") return PermissionKind::Camera;
  if (n == "clipboard-read") return PermissionKind::ClipboardRead;
  return std::nullopt;
}

// The origin of the page the web view shows ("scheme://host[:port]"), as WebKit reads it.
std::string origin_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  if (origin == nullptr) return {};
  const GCharPtr text(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  return text ? text.get() : "";
}

// Asks the person in a dialog of the program's own, as the leave dialog is: the site and what it
// asks for, Deny (the default) and Allow. Escape and closing the dialog are Deny; the person's
// answer decides, however long they take.
void ask_the_person(GtkWindow* parent, std::shared_ptr<PermissionAnswers> answers,
                    const std::string& origin, PermissionKind kind) {
  ask(parent,
      {.title = "Permission Request",
       .text = permission_prompt(origin, kind),
       .detail = "Your answer is kept for this site until you clear the browsing data.",
       .no = "Deny",
       .yes = "Allow"},
      [answers = std::move(answers), origin, kind](bool allowed) {
        answers->answer(origin, kind, allowed);
      });
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer self) {
  const auto kind = kind_of(request);
  if (!kind) return FALSE;  // WebKit denies it
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  const std::string origin = origin_of(view);
  if (origin.empty()) return FALSE;
  const std::shared_ptr<PermissionAnswers>& answers =
      webview->platform().permission_answers(webview->desc().incognito);
  auto held = std::make_shared<GObjectPtr<WebKitPermissionRequest>>(
      GObjectPtr<WebKitPermissionRequest>::ref(request));
  const auto next = answers->request(origin, *kind, [held](bool allowed) {
    if (allowed) {
      webkit_permission_request_allow(held->get());
    } else {
      webkit_permission_request_deny(held->get());
    }
  });
  if (next == PermissionAnswers::Next::Ask)
    ask_the_person(webview->window().gtk_window(), answers, origin, *kind);
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                   gpointer self) {
  const auto kind = kind_named_by_query(webkit_permission_state_query_get_name(query));
  if (!kind) return FALSE;  // WebKit's own answer
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  const auto known = webview->platform()
                         .permission_answers(webview->desc().incognito)
                         ->remembered(origin_of(view), *kind);
  webkit_permission_state_query_finish(query, !known   ? WEBKIT_PERMISSION_STATE_PROMPT
                                              : *known ? WEBKIT_PERMISSION_STATE_GRANTED
                                                       : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer platform) {
  const auto& answers = static_cast<GtkPlatform*>(platform)->permission_answers(false);
  GList* allowed = nullptr;
  GList* denied = nullptr;
  for (const bool allow : {true, false}) {
    for (const std::string& origin : answers->origins(PermissionKind::Notifications, allow)) {
      WebKitSecurityOrigin* o = webkit_security_origin_new_for_uri(origin.c_str());
      if (o == nullptr) continue;
      GList*& list = allow ? allowed : denied;
      list = g_list_prepend(list, o);
    }
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, denied);
  const auto unref =
      +[](gpointer o) { webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(o)); };
  g_list_free_full(allowed, unref);
  g_list_free_full(denied, unref);
}

// Whether the session has a desktop notification service, running or to be started on demand.
bool notification_service_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  const GObjectPtr<GDBusConnection> held = GObjectPtr<GDBusConnection>::adopt(bus);
  const auto ask = [bus](const char* method, GVariant* args) {
    return GVariantPtr(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
  };
  constexpr const char* kService = "org.freedesktop.Notifications";
  if (const GVariantPtr owned = ask("NameHasOwner", g_variant_new("(s)", kService))) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner != FALSE) return true;
  }
  const GVariantPtr names = ask("ListActivatableNames", nullptr);
  if (!names) return false;
  GVariantIter* iter = nullptr;
  g_variant_get(names.get(), "(as)", &iter);
  bool found = false;
  const gchar* name = nullptr;
  while (!found && g_variant_iter_next(iter, "&s", &name)) found = g_strcmp0(name, kService) == 0;
  g_variant_iter_free(iter);
  return found;
}

// A granted page's notification goes to the desktop through WebKit's own client of the desktop's
// notification service (org.freedesktop.Notifications: the program's name as the application
// name, its desktop entry, which names its icon, as a hint; the person's click and the
// notification's end reach the page). A click also brings the page's window forward. Without a
// service WebKit shows nothing and tells the page nothing (it warns once on standard error): the
// notification is closed at once instead, so the page hears of its end.
gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  if (!notification_service_present()) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer n) -> gboolean {
          webkit_notification_close(WEBKIT_NOTIFICATION(n));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(notification), g_object_unref);
    return TRUE;
  }
  auto* webview = static_cast<GtkWebviewImpl*>(self);
  g_signal_connect_data(
      notification, "clicked", G_CALLBACK(+[](WebKitNotification*, gpointer data) {
        const auto w = static_cast<std::weak_ptr<GtkWebviewImpl>*>(data)->lock();
        if (w && w->alive()) gtk_window_present(w->window().gtk_window());
      }),
      new std::weak_ptr<GtkWebviewImpl>(webview->weak_from_this()),
      +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<GtkWebviewImpl>*>(data); },
      G_CONNECT_DEFAULT);
  return FALSE;  // WebKit shows it
}

}  // namespace

void ask_for_permissions(GtkWebviewImpl& webview) {
  WebKitWebContext* context = webkit_web_view_get_context(webview.view());
  if (g_object_get_data(G_OBJECT(context), data_key::kNotificationAnswers) == nullptr) {
    g_object_set_data(G_OBJECT(context), data_key::kNotificationAnswers, GINT_TO_POINTER(1));
    initialize_notification_answers(context, webview.platform());
  }
  g_signal_connect(webview.view(), "permission-request", G_CALLBACK(&on_permission_request),
                   &webview);
  g_signal_connect(webview.view(), "query-permission-state", G_CALLBACK(&on_query_permission_state),
                   &webview);
  g_signal_connect(webview.view(), "show-notification", G_CALLBACK(&on_show_notification),
                   &webview);
}

void initialize_notification_answers(WebKitWebContext* context, GtkPlatform& platform) {
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(&on_initialize_notification_permissions), &platform);
}

// The session's website data (cookies and cache too) and the answers of its permissions.
void GtkWebviewImpl::clear_browsing_data(std::function<void()> done) {
  KQ_MAIN_THREAD_ONLY();
  platform_.permission_answers(desc_.incognito)->clear();
  if (!view_) return done();
  WebKitWebsiteDataManager* data = website_data_of(view_.get());
  webkit_website_data_manager_clear(
      data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer then) {
        const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(then));
        GError* error = nullptr;
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                 &error);
        const GErrorPtr failure(error);  // what could be deleted is gone either way
        (*run)();
      },
      new std::function<void()>(std::move(done)));
}

}  // namespace kq::native::gtk
