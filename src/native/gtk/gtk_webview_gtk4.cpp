// Web views on WebKitGTK 6.0: in a network session, with GTK 4's input controllers.
#include "native/gtk/gtk_object.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_webview.hpp"

namespace kq::native::gtk {

void GtkWebviewImpl::create_view(WebKitUserContentManager* content) {
  // A private web view has a session of its own, which the view keeps once it has it.
  GObjectPtr<WebKitNetworkSession> ephemeral;
  if (desc_.incognito)
    ephemeral = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
  WebKitNetworkSession* session = desc_.incognito ? ephemeral.get() : platform_.network_session();
  view_ = GObjectPtr<WebKitWebView>::ref_sink(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "network-session",
                   session, "web-context", platform_.web_context(), nullptr)));
}

// What a gesture may start is bounded by the presses counted here (see on_decide_policy).
void GtkWebviewImpl::count_input(GtkWidget* container) {
  GtkEventController* input = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  g_signal_connect(
      input, "event",
      G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer self) -> gboolean {
        const GdkEventType type = gdk_event_get_event_type(event);
        if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN)
          static_cast<GtkWebviewImpl*>(self)->pressed();
        return FALSE;
      }),
      this);
  gtk_widget_add_controller(container, input);
}

}  // namespace kq::native::gtk
