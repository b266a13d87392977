// The toolkit's differences of more than a call (gtk_compat.hpp) on GTK 3.
#include "native/gtk/gtk_compat.hpp"

namespace kq::native::gtk {

std::vector<GdkMonitor*> monitors_of(GdkDisplay* display) {
  std::vector<GdkMonitor*> out;  // owned by the display
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    out.push_back(gdk_display_get_monitor(display, i));
  return out;
}

bool session_decorates_windows(GdkDisplay* display) {
  if (GDK_IS_X11_DISPLAY(display)) {
    GdkScreen* screen = gdk_display_get_default_screen(display);
    return g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
  }
  return GDK_IS_WAYLAND_DISPLAY(display) && gdk_wayland_display_prefers_ssd(display);
}

void prepend_to_box(GtkWidget* box, GtkWidget* child) {
  gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(box), child, 0);
  gtk_widget_show_all(child);
}

std::optional<std::pair<double, double>> translate(GtkWidget* from, GtkWidget* to, double x,
                                                   double y) {
  int ox = 0, oy = 0;
  if (!gtk_widget_translate_coordinates(from, to, static_cast<int>(x), static_cast<int>(y), &ox,
                                        &oy))
    return std::nullopt;
  return std::pair<double, double>(ox, oy);
}

std::vector<GtkWindow*> toplevels() {
  std::vector<GtkWindow*> out;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) out.push_back(GTK_WINDOW(w->data));
  g_list_free(windows);
  return out;
}

std::vector<GtkWidget*> children_of(GtkWidget* widget) {
  std::vector<GtkWidget*> out;
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        +[](GtkWidget* c, gpointer list) {
          static_cast<std::vector<GtkWidget*>*>(list)->push_back(c);
        },
        &out);
  return out;
}

}  // namespace kq::native::gtk
