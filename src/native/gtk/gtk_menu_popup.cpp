// Context menus: a menu shown in a popover at a point of a window.
#include <cmath>

#include "native/gtk/gtk_backend.hpp"

namespace kq::native::gtk {

namespace {

// The pointer's position relative to `target`, if the pointer is over the window.
std::optional<std::pair<double, double>> pointer_in(GtkWindow* window, GtkWidget* target) {
  // The window has a surface only once it is realized, so a window not yet realized gives no
  // position instead of a crash in the calls below.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  double sx = 0, sy = 0;
  if (pointer == nullptr || !gdk_surface_get_device_position(surface, pointer, &sx, &sy, nullptr))
    return std::nullopt;
  double tx = 0, ty = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
  // The device position counts from the surface's corner, while the window widget starts at (tx,
  // ty) inside it, past any shadow drawn around the window. With sx = 120 and tx = 20 the pointer
  // is at 100 in the widget.
  const graphene_point_t in =
      GRAPHENE_POINT_INIT(static_cast<float>(sx - tx), static_cast<float>(sy - ty));
  graphene_point_t out;
  if (!gtk_widget_compute_point(GTK_WIDGET(window), target, &in, &out)) return std::nullopt;
  return std::pair<double, double>(out.x, out.y);
}

}  // namespace

void GtkPlatform::popup_menu(const std::string& window_label, const MenuSpec& menu,
                             std::optional<std::pair<double, double>> logical_position) {
  GtkWindowImpl* window = nullptr;
  // A label that matches no window leaves this null, and the call then does nothing.
  for (GtkWindowImpl* w : windows_)
    if (w->label() == window_label) window = w;
  if (window == nullptr || window->widget() == nullptr) return;

  GtkWidget* content = gtk_window_get_child(window->widget());
  if (content == nullptr) content = GTK_WIDGET(window->widget());
  // A position given by the caller wins. Otherwise the pointer's is used, which can be missing
  // too, and then no pointing rectangle is set below.
  const auto at = logical_position ? logical_position : pointer_in(window->widget(), content);

  GMenu* model = build_menu(menu.items, *this);
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
  // The popover holds its own reference to the model, so the one from build_menu is given back
  // here.
  g_object_unref(model);
  gtk_widget_set_parent(popover, content);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  if (at) {
    // A rectangle of one pixel stands for the point. Fractions round to the nearest pixel, so 10.6
    // becomes 11.
    const GdkRectangle point{static_cast<int>(std::lround(at->first)),
                             static_cast<int>(std::lround(at->second)), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &point);
  }
  // The popover goes away once closed; unparenting waits for the item's action to run.
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                     // The idle source holds a reference, so the popover is still a valid object
                     // when its turn comes.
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

}  // namespace kq::native::gtk
