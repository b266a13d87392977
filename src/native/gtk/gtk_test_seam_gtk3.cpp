// The window tests' seam on GTK 3: a popup menu's place on the screen, from its GDK window.
#include "native/gtk/gtk_compat.hpp"
#include "native/gtk/gtk_test_seam.hpp"

namespace kq::native::gtk::test_seam {

std::pair<int, int> label_middle_on_screen(GtkWidget* label) {
  GtkWidget* top = gtk_widget_get_toplevel(label);
  const auto at = translate(label, top, width_of(label) * 0.5, height_of(label) * 0.5);
  if (!at) return {-1, -1};
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  return {ox + static_cast<int>(at->first), oy + static_cast<int>(at->second)};
}

}  // namespace kq::native::gtk::test_seam
