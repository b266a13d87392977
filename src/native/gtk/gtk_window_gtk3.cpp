// Windows on GTK 3: key, state, configure and allocation events of the window itself.
#include <cmath>

#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_webview.hpp"
#include "native/gtk/gtk_window.hpp"

namespace kq::native::gtk {

void GtkWindowImpl::connect_toolkit_signals() {
  auto* window = window_.get();
  g_signal_connect(window, "key-press-event", G_CALLBACK(&on_key_press), this);
  // After GTK's own handler, which sets the maximized flag the constraints are decided by: before
  // it a restore was taken for the maximized state it left, and the window kept no minimum size
  // (WM_NORMAL_HINTS measured 293 x 25 after a maximize and restore, for 960 x 625).
  g_signal_connect_after(
      window, "window-state-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
        auto* w = static_cast<GtkWindowImpl*>(self);
        w->apply_size_constraints();
        // GTK 3 on Wayland gives a restored window back a little smaller than it was: the size
        // it had is asked for again, as a state request of its own, so that whoever waits for
        // the restore (when_state_applied) gets the window at that size.
        const auto compositor_sized = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
        if ((event->new_window_state & compositor_sized) == 0 && w->restored_inner_) {
          w->request_state([](GtkWindowImpl& restored) {
            if (!restored.restored_inner_) return;
            const LogicalSize size = *std::exchange(restored.restored_inner_, std::nullopt);
            restored.set_inner_size(size);
            restored.requested_inner_ = size;  // and corrected once laid out
          });
        }
        return FALSE;
      }),
      this);
  g_signal_connect(window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkWindowImpl*>(self)->close();
                     return TRUE;  // the close flow decides
                   }),
                   this);
  g_signal_connect(window, "size-allocate",
                   G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                     static_cast<GtkWindowImpl*>(self)->laid_out();
                   }),
                   this);
  // GTK 3 reports a window that moved as a configure event.
  g_signal_connect(window, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer self) -> gboolean {
                     auto* w = static_cast<GtkWindowImpl*>(self);
                     std::weak_ptr<GtkWindowImpl> weak = w->weak_from_this();
                     w->platform_.post([weak] {
                       if (auto moved = weak.lock(); moved && !moved->destroyed_)
                         moved->report_move();
                     });
                     return FALSE;
                   }),
                   this);
}

// The focused web view has every key first; the menus' accelerators, then the menu bar's
// mnemonics, only get what its page left alone. WebKit answers a key at once and hands one the
// page did not handle to the window again, which then finds it unclaimed.
gboolean GtkWindowImpl::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (w->leave_fullscreen_by_key(event->keyval, static_cast<GdkModifierType>(event->state)))
    return TRUE;
  if (gtk_window_propagate_key_event(GTK_WINDOW(widget), event)) return TRUE;
  if (w->platform_.activate_shortcut(event->keyval, static_cast<GdkModifierType>(event->state)))
    return TRUE;
  gtk_window_activate_key(GTK_WINDOW(widget), event);
  return TRUE;  // the window's own handler would give the key to the page again
}

void GtkWindowImpl::watch_surface() {
  // Its layouts and moves come as the window's own signals (connect_toolkit_signals).
  last_outer_ = outer_position();
}

void GtkWindowImpl::set_menu_model(GMenuModel* model) {
  if (menubar_ == nullptr) return;
  // A GTK 3 menu bar keeps the model it was made with: a new menu gets a new bar, in its place.
  const bool held = menu_row_ == nullptr && header_ == nullptr;  // no web view yet
  gtk_widget_destroy(menubar_);
  if (held) g_object_unref(menubar_);
  menubar_ = gtk_menu_bar_new_from_model(model);
  if (header_ != nullptr) {
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), menubar_);
    gtk_widget_show_all(menubar_);
  } else if (menu_row_ != nullptr) {
    prepend_to_box(menu_row_, menubar_);
  } else {
    g_object_ref_sink(menubar_);
  }
}

void GtkWindowImpl::remember_restored_size() {
  if (!restored_inner_ && content_ != nullptr && gtk_widget_get_mapped(content_) &&
      !gtk_window_is_maximized(window_.get()) && !window_is_fullscreen(window_.get()))
    restored_inner_ = LogicalSize{static_cast<double>(width_of(content_)),
                                  static_cast<double>(height_of(content_))};
}

// GTK 3 keeps the window's hints itself, and must be told; without a window manager it would
// leave room for the resize border of the title bar it draws, so it is not asked then.
bool GtkWindowImpl::move_by_toolkit(LogicalPosition position) {
  if (!platform_.session_decorates_windows()) return false;
  gtk_window_move(window_.get(), static_cast<int>(std::lround(position.x)),
                  static_cast<int>(std::lround(position.y)));
  return true;
}

}  // namespace kq::native::gtk
