// Menus on GTK 4: popovers, and the About dialog's logo and close key.
#include <cmath>

#include "native/gtk/gtk_menus.hpp"

namespace kq::native::gtk {

void popup_at(GtkWidget* content, GMenuModel* model, std::optional<std::pair<double, double>> at) {
  GtkWidget* popover = gtk_popover_menu_new_from_model(model);
  gtk_widget_set_parent(popover, content);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  if (at) {
    const GdkRectangle point{static_cast<int>(std::lround(at->first)),
                             static_cast<int>(std::lround(at->second)), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &point);
  }
  // The popover goes away once closed; unparenting waits for the item's action to run.
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer widget) -> gboolean {
                           gtk_widget_unparent(GTK_WIDGET(widget));
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(self), g_object_unref);
                   }),
                   nullptr);
  gtk_popover_popup(GTK_POPOVER(popover));
}

void set_about_logo(GtkAboutDialog* dialog, const config::RgbaImageView& icon) {
  const GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  const auto texture = GObjectPtr<GdkTexture>::adopt(
      gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                             GDK_MEMORY_R8G8B8A8, bytes.get(), static_cast<gsize>(icon.width) * 4));
  gtk_about_dialog_set_logo(dialog, GDK_PAINTABLE(texture.get()));
}

void close_with_key(GtkWidget* dialog, const std::string& trigger) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger.c_str()),
                       gtk_named_action_new(kWindowCloseAction)));
  gtk_widget_add_controller(dialog, keys);
}

}  // namespace kq::native::gtk
