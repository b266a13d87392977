// The window tests' seam on GTK 4: a popover's place on the screen, read from its X window.
#include "native/gtk/gtk_compat.hpp"
#include "native/gtk/gtk_test_seam.hpp"

namespace kq::native::gtk::test_seam {

std::pair<int, int> label_middle_on_screen(GtkWidget* label) {
  GtkNative* native = gtk_widget_get_native(label);
  const auto at =
      translate(label, GTK_WIDGET(native), width_of(label) * 0.5, height_of(label) * 0.5);
  double x = 0, y = 0;
  gtk_native_get_surface_transform(native, &x, &y);
  GdkSurface* surface = gtk_native_get_surface(native);
  if (!at || !is_x11(surface)) return {-1, -1};
  Display* display = gdk_x11_display_get_xdisplay(display_of(surface));
  ::Window child;
  int ox = 0, oy = 0;
  XTranslateCoordinates(display, xid_of(surface), DefaultRootWindow(display), 0, 0, &ox, &oy,
                        &child);
  return {ox + static_cast<int>(x + at->first), oy + static_cast<int>(y + at->second)};
}

}  // namespace kq::native::gtk::test_seam
