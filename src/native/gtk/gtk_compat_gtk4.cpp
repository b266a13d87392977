// The toolkit's differences of more than a call (gtk_compat.hpp) on GTK 4.
#include "native/gtk/gtk_compat.hpp"

namespace kq::native::gtk {

std::vector<GdkMonitor*> monitors_of(GdkDisplay* display) {
  std::vector<GdkMonitor*> out;  // owned by the display
  GListModel* list = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(list, i));
    out.push_back(monitor);
    g_object_unref(monitor);
  }
  return out;
}

bool session_decorates_windows(GdkDisplay* display) {
  if (GDK_IS_X11_DISPLAY(display)) {
    GdkX11Screen* screen = gdk_x11_display_get_screen(display);
    return g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
  }
  return false;
}

void prepend_to_box(GtkWidget* box, GtkWidget* child) {
  gtk_box_prepend(GTK_BOX(box), child);
}

std::optional<std::pair<double, double>> translate(GtkWidget* from, GtkWidget* to, double x,
                                                   double y) {
  const graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  graphene_point_t out;
  if (!gtk_widget_compute_point(from, to, &in, &out)) return std::nullopt;
  return std::pair<double, double>(out.x, out.y);
}

std::vector<GtkWindow*> toplevels() {
  std::vector<GtkWindow*> out;
  GListModel* windows = gtk_window_get_toplevels();  // GTK's own
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
    out.push_back(w);
    g_object_unref(w);
  }
  return out;
}

std::vector<GtkWidget*> children_of(GtkWidget* widget) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    out.push_back(c);
  return out;
}

}  // namespace kq::native::gtk
