// Windows on GTK 4: shortcut and key controllers, surface layouts, and X11 configure events
// for moves.
#include <cmath>

#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_webview.hpp"
#include "native/gtk/gtk_window.hpp"

namespace kq::native::gtk {

void GtkWindowImpl::connect_toolkit_signals() {
  auto* window = window_.get();
  // The menus' accelerators act in the bubble phase: after the focused web view had the key and
  // its page did not prevent it.
  GtkEventController* shortcuts =
      gtk_shortcut_controller_new_for_model(G_LIST_MODEL(platform_.shortcuts()));
  gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_BUBBLE);
  gtk_widget_add_controller(GTK_WIDGET(window), shortcuts);
  // Full screen, Toggle Full Screen's key is the window's before the page has it.
  GtkEventController* leave_fullscreen = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(leave_fullscreen, GTK_PHASE_CAPTURE);
  g_signal_connect(leave_fullscreen, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint,
                                  GdkModifierType state, gpointer self) -> gboolean {
                     return static_cast<GtkWindowImpl*>(self)->leave_fullscreen_by_key(keyval,
                                                                                       state);
                   }),
                   this);
  gtk_widget_add_controller(GTK_WIDGET(window), leave_fullscreen);
  // GTK 4 leaves the keyboard on the menu bar once one of its menus has closed, an item chosen or
  // not (GTK 3 gives it back): keys then went to the bar, not the page, until a click in the page.
  // It goes back to the web view, once the bar is done moving it (from one menu to the next).
  g_signal_connect(window, "notify::focus-widget",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     auto* w = static_cast<GtkWindowImpl*>(self);
                     if (!w->keyboard_left_on_menu_bar()) return;
                     w->platform_.post([weak = w->weak_from_this()] {
                       auto left = weak.lock();
                       if (left && left->keyboard_left_on_menu_bar() && left->webview_ &&
                           left->webview_->view() != nullptr)
                         gtk_widget_grab_focus(GTK_WIDGET(left->webview_->view()));
                     });
                   }),
                   this);
  for (const char* state : {"notify::maximized", "notify::fullscreened"}) {
    g_signal_connect(window, state, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       static_cast<GtkWindowImpl*>(self)->apply_size_constraints();
                     }),
                     this);
  }
  g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                     static_cast<GtkWindowImpl*>(self)->close();
                     return TRUE;  // the close flow decides
                   }),
                   this);
}

bool GtkWindowImpl::keyboard_left_on_menu_bar() const {
  GtkWidget* focus = destroyed_ || menubar_ == nullptr ? nullptr : focus_of(window_.get());
  return focus != nullptr && (focus == menubar_ || gtk_widget_is_ancestor(focus, menubar_)) &&
         gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) == nullptr;
}

void GtkWindowImpl::watch_surface() {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
  g_signal_connect(surface, "layout", G_CALLBACK(+[](GdkSurface*, int, int, gpointer window) {
                     static_cast<GtkWindowImpl*>(window)->laid_out();
                   }),
                   this);
  // GTK 4 has no signal for a window that moved; on X11 its configure events tell.
  if (GDK_IS_X11_SURFACE(surface) && xevent_display_ == nullptr) {
    xevent_display_ = gdk_surface_get_display(surface);
    last_outer_ = outer_position();
    g_signal_connect(xevent_display_, "xevent", G_CALLBACK(&on_xevent), this);
  }
}

gboolean GtkWindowImpl::on_xevent(GdkDisplay*, gpointer xevent, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != ConfigureNotify) return FALSE;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w->window_.get()));
  if (surface == nullptr || event->xconfigure.window != gdk_x11_surface_get_xid(surface))
    return FALSE;
  // The event's own coordinates are relative to a window manager's frame, if any: read the
  // position on the root window once GDK has seen the event.
  std::weak_ptr<GtkWindowImpl> weak = w->weak_from_this();
  w->platform_.post([weak] {
    if (auto window = weak.lock(); window && !window->destroyed_) window->report_move();
  });
  return FALSE;  // GDK handles the event as usual
}

void GtkWindowImpl::set_menu_model(GMenuModel* model) {
  if (menubar_ == nullptr) return;
  gtk_popover_menu_bar_set_menu_model(GTK_POPOVER_MENU_BAR(menubar_), model);
}

void GtkWindowImpl::remember_restored_size() {
  // GTK 4 gives a restored window back the size it had.
}

bool GtkWindowImpl::move_by_toolkit(LogicalPosition) {
  return false;  // GTK 4 leaves a window's place on X11 to its client
}

}  // namespace kq::native::gtk
