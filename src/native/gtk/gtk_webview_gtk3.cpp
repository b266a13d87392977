// Web views on WebKitGTK 4.1: in the web context's website data, with GTK 3's events.
#include "native/gtk/gtk_object.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_webview.hpp"

namespace kq::native::gtk {

void GtkWebviewImpl::create_view(WebKitUserContentManager* content) {
  // A private web view keeps its website data in memory, apart from the context's.
  view_ = GObjectPtr<WebKitWebView>::ref_sink(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "web-context", platform_.web_context(),
      "is-ephemeral", desc_.incognito ? TRUE : FALSE, nullptr)));
}

// What a gesture may start is bounded by the presses counted here (see on_decide_policy).
void GtkWebviewImpl::count_input(GtkWidget*) {
  // WebKit hands a key the page left alone to the window once more: a press counts once.
  g_signal_connect(
      view_.get(), "event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
        auto* webview = static_cast<GtkWebviewImpl*>(self);
        const GdkEventType type = gdk_event_get_event_type(event);
        if (type != GDK_BUTTON_PRESS && type != GDK_KEY_PRESS && type != GDK_TOUCH_BEGIN)
          return FALSE;
        const guint32 time = gdk_event_get_time(event);
        if (type == GDK_KEY_PRESS && time == webview->last_key_time_) return FALSE;
        if (type == GDK_KEY_PRESS) webview->last_key_time_ = time;
        webview->pressed();
        return FALSE;
      }),
      this);
}

}  // namespace kq::native::gtk
