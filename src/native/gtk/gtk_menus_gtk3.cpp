// Menus on GTK 3: popup menus, and the About dialog's logo and close key.
#include <cmath>

#include "native/gtk/gtk_menus.hpp"

namespace kq::native::gtk {

void popup_at(GtkWidget* content, GMenuModel* model, std::optional<std::pair<double, double>> at) {
  GtkWidget* popup = gtk_menu_new_from_model(model);
  gtk_menu_attach_to_widget(GTK_MENU(popup), content, nullptr);
  // The menu goes away once closed; destroying it waits for the item's action to run.
  g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* self, gpointer) {
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer widget) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(widget));
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(self), g_object_unref);
                   }),
                   nullptr);
  // The rectangle is in the coordinates of the widget's GDK window, which a box shares with its
  // window.
  GtkAllocation box{};
  if (!gtk_widget_get_has_window(content)) gtk_widget_get_allocation(content, &box);
  const GdkRectangle point{box.x + (at ? static_cast<int>(std::lround(at->first)) : 0),
                           box.y + (at ? static_cast<int>(std::lround(at->second)) : 0), 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(content), &point,
                         GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

void set_about_logo(GtkAboutDialog* dialog, const config::RgbaImageView& icon) {
  const GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  const auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width) * 4));
  gtk_about_dialog_set_logo(dialog, pixbuf.get());
}

void close_with_key(GtkWidget* dialog, const std::string& trigger) {
  g_object_set_data_full(G_OBJECT(dialog), "kq-close-key", g_strdup(trigger.c_str()), g_free);
  g_signal_connect(
      dialog, "key-press-event",
      G_CALLBACK(+[](GtkWidget* d, GdkEventKey* event, gpointer) -> gboolean {
        const auto* key = static_cast<const char*>(g_object_get_data(G_OBJECT(d), "kq-close-key"));
        if (!key_matches(event->keyval, static_cast<GdkModifierType>(event->state), key))
          return FALSE;
        gtk_window_close(GTK_WINDOW(d));
        return TRUE;
      }),
      nullptr);
}

}  // namespace kq::native::gtk
