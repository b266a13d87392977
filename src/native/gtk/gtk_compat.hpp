// The one place the backend's two toolkits differ in small things: GTK 3 + WebKitGTK 4.1 (whose
// web view screen readers can read) and GTK 4 + WebKitGTK 6.0. The build compiles this folder
// against one of them; GTK_MAJOR_VERSION says which. Each function here is one toolkit call on
// one side and its counterpart on the other. What differs in more than a call (the menu bar and
// accelerators, file drags, a window's close, state and move signals) is written per toolkit, a
// whole function at a time, in a file of the concern named for its toolkit
// (gtk_window_gtk3.cpp, gtk_window_gtk4.cpp), which the build gives that toolkit's library alone.
#pragma once

#include <gtk/gtk.h>

#if GTK_MAJOR_VERSION >= 4
#define KQ_GTK4 1
#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>
#include <webkit/webkit.h>
#else
#define KQ_GTK4 0
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>
#endif

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kq::native::gtk {

#if KQ_GTK4
using Surface = GdkSurface;  // a toplevel's surface on the display server
// What WebKit hands a script message handler.
using ScriptMessage = JSCValue*;
inline JSCValue* message_value(ScriptMessage message) {
  return message;
}
#else
using Surface = GdkWindow;
using ScriptMessage = WebKitJavascriptResult*;
inline JSCValue* message_value(ScriptMessage message) {
  return webkit_javascript_result_get_js_value(message);
}
#endif

// --- Start-up ------------------------------------------------------------------------------------
inline bool init_toolkit() {
#if KQ_GTK4
  return gtk_init_check();
#else
  return gtk_init_check(nullptr, nullptr);
#endif
}

inline void set_program_class(GdkDisplay* display, const char* name) {
#if KQ_GTK4
  gdk_x11_display_set_program_class(display, name);
#else
  (void)display;
  gdk_set_program_class(name);
#endif
}

// --- Surfaces and X11 ----------------------------------------------------------------------------
inline Surface* surface_of(GtkWindow* window) {
#if KQ_GTK4
  return gtk_native_get_surface(GTK_NATIVE(window));
#else
  return gtk_widget_get_window(GTK_WIDGET(window));
#endif
}

inline GdkDisplay* display_of(Surface* surface) {
#if KQ_GTK4
  return gdk_surface_get_display(surface);
#else
  return gdk_window_get_display(surface);
#endif
}

inline bool is_x11(Surface* surface) {
#if KQ_GTK4
  return surface != nullptr && GDK_IS_X11_SURFACE(surface);
#else
  return surface != nullptr && GDK_IS_X11_WINDOW(surface);
#endif
}

inline ::Window xid_of(Surface* surface) {
#if KQ_GTK4
  return gdk_x11_surface_get_xid(surface);
#else
  return gdk_x11_window_get_xid(surface);
#endif
}

inline int surface_scale(Surface* surface) {
#if KQ_GTK4
  return gdk_surface_get_scale_factor(surface);
#else
  return gdk_window_get_scale_factor(surface);
#endif
}

// Whether the surface is minimized; false before it exists.
inline bool surface_minimized(Surface* surface) {
#if KQ_GTK4
  return surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
#else
  return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
#endif
}

// --- Monitors ------------------------------------------------------------------------------------
// The monitor the display calls primary; null where it names none.
inline GdkMonitor* primary_monitor_of(GdkDisplay* display) {
#if KQ_GTK4
  return GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_primary_monitor(display) : nullptr;
#else
  return gdk_display_get_primary_monitor(display);
#endif
}

inline GdkMonitor* monitor_at(Surface* surface) {
#if KQ_GTK4
  return gdk_display_get_monitor_at_surface(display_of(surface), surface);
#else
  return gdk_display_get_monitor_at_window(display_of(surface), surface);
#endif
}

inline const char* monitor_name(GdkMonitor* monitor) {
#if KQ_GTK4
  if (const char* connector = gdk_monitor_get_connector(monitor)) return connector;
#endif
  return gdk_monitor_get_model(monitor);
}

inline GdkRectangle monitor_workarea(GdkMonitor* monitor) {
  GdkRectangle work;
#if KQ_GTK4
  gdk_monitor_get_geometry(monitor, &work);
  if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &work);
#else
  gdk_monitor_get_workarea(monitor, &work);
#endif
  return work;
}

// --- Widgets -------------------------------------------------------------------------------------
inline GtkWidget* content_of(GtkWindow* window) {
#if KQ_GTK4
  return gtk_window_get_child(window);
#else
  return gtk_bin_get_child(GTK_BIN(window));
#endif
}

inline void set_content(GtkWindow* window, GtkWidget* content) {
#if KQ_GTK4
  gtk_window_set_child(window, content);
#else
  gtk_container_add(GTK_CONTAINER(window), content);
  gtk_widget_show(content);
#endif
}

// A vertical box holding `child`, which takes all of it.
inline GtkWidget* box_around(GtkWidget* child) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
#if KQ_GTK4
  gtk_box_append(GTK_BOX(box), child);
#else
  gtk_box_pack_start(GTK_BOX(box), child, TRUE, TRUE, 0);
#endif
  return box;
}

inline void destroy_window(GtkWindow* window) {
#if KQ_GTK4
  gtk_window_destroy(window);
#else
  gtk_widget_destroy(GTK_WIDGET(window));
#endif
}

inline int width_of(GtkWidget* widget) {
#if KQ_GTK4
  return gtk_widget_get_width(widget);
#else
  return gtk_widget_get_allocated_width(widget);
#endif
}

inline int height_of(GtkWidget* widget) {
#if KQ_GTK4
  return gtk_widget_get_height(widget);
#else
  return gtk_widget_get_allocated_height(widget);
#endif
}

inline int natural_height(GtkWidget* widget, int for_width) {
  int height = 0;
#if KQ_GTK4
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, for_width, nullptr, &height, nullptr,
                     nullptr);
#else
  gtk_widget_get_preferred_height_for_width(widget, for_width, nullptr, &height);
#endif
  return height;
}

inline GtkWindow* window_of(GtkWidget* widget) {
#if KQ_GTK4
  GtkRoot* root = gtk_widget_get_root(widget);
  return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
#else
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  return top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
#endif
}

inline GtkWidget* focus_of(GtkWindow* window) {
#if KQ_GTK4
  return gtk_root_get_focus(GTK_ROOT(window));
#else
  return gtk_window_get_focus(window);
#endif
}

// Where the device (a pointer) is over the surface; nothing when GTK 4 finds it elsewhere.
inline std::optional<std::pair<double, double>> device_position(Surface* surface,
                                                                GdkDevice* device) {
#if KQ_GTK4
  double x = 0, y = 0;
  if (!gdk_surface_get_device_position(surface, device, &x, &y, nullptr)) return std::nullopt;
  return std::pair(x, y);
#else
  int x = 0, y = 0;
  gdk_window_get_device_position(surface, device, &x, &y, nullptr);
  return std::pair<double, double>(x, y);
#endif
}

// Where a window's widgets start in its surface: GTK 4 draws the window's shadow outside the
// widget, inside its surface.
inline std::pair<double, double> surface_offset(GtkWindow* window) {
#if KQ_GTK4
  double x = 0, y = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &x, &y);
  return {x, y};
#else
  (void)window;
  return {0, 0};
#endif
}

inline bool has_style_class(GtkWidget* widget, const char* name) {
#if KQ_GTK4
  return gtk_widget_has_css_class(widget, name);
#else
  return gtk_style_context_has_class(gtk_widget_get_style_context(widget), name);
#endif
}

inline void show_uri(GtkWindow* parent, const char* uri) {
#if KQ_GTK4
  gtk_show_uri(parent, uri, GDK_CURRENT_TIME);
#else
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(parent, uri, GDK_CURRENT_TIME, &error)) g_error_free(error);
#endif
}

inline GtkIconTheme* icon_theme_for(GtkWidget* widget) {
#if KQ_GTK4
  return gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
#else
  (void)widget;
  return gtk_icon_theme_get_default();
#endif
}

// GTK 3 shows no widget until told; GTK 4 shows every widget made.
inline void show_widget(GtkWidget* widget) {
#if KQ_GTK4
  (void)widget;
#else
  gtk_widget_show(widget);
#endif
}

inline void show_widget_and_children(GtkWidget* widget) {
#if KQ_GTK4
  (void)widget;
#else
  gtk_widget_show_all(widget);
#endif
}

// A title bar for a window that draws its own, with the window's buttons.
inline GtkWidget* header_bar_new() {
  GtkWidget* header = gtk_header_bar_new();
#if !KQ_GTK4
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
#endif
  return header;
}

// GTK 4's window size (its default size) counts the title bar the window draws; GTK 3 adds its
// own title bar to the size it is asked for.
inline constexpr bool kWindowSizeCountsTitleBar = KQ_GTK4 != 0;
// GTK 3 on Wayland sizes the content exactly as asked, and lays it out a few times before it
// settles there: a correction of the size would read a passing one.
inline constexpr bool kWaylandSizesContentExactly = KQ_GTK4 == 0;

// --- Menus ---------------------------------------------------------------------------------------
inline GtkWidget* menu_bar_new(GMenuModel* model) {
#if KQ_GTK4
  return gtk_popover_menu_bar_new_from_model(model);
#else
  return gtk_menu_bar_new_from_model(model);
#endif
}

inline GType menu_bar_type() {
#if KQ_GTK4
  return GTK_TYPE_POPOVER_MENU_BAR;
#else
  return GTK_TYPE_MENU_BAR;
#endif
}

// The type of an open menu: GTK 3's popup menu, GTK 4's popover.
inline GType open_menu_type() {
#if KQ_GTK4
  return GTK_TYPE_POPOVER;
#else
  return GTK_TYPE_MENU;
#endif
}

// --- Web views -----------------------------------------------------------------------------------
inline void register_message_handler(WebKitUserContentManager* content, const char* name,
                                     const char* world) {
#if KQ_GTK4
  webkit_user_content_manager_register_script_message_handler(content, name, world);
#else
  webkit_user_content_manager_register_script_message_handler_in_world(content, name, world);
#endif
}

// Where a web view's downloads start: its network session, or on WebKitGTK 4.1 its web context.
inline GObject* downloads_of(WebKitWebView* view) {
#if KQ_GTK4
  return G_OBJECT(webkit_web_view_get_network_session(view));
#else
  return G_OBJECT(webkit_web_view_get_context(view));
#endif
}

inline WebKitWebsiteDataManager* website_data_of(WebKitWebView* view) {
#if KQ_GTK4
  return webkit_network_session_get_website_data_manager(webkit_web_view_get_network_session(view));
#else
  return webkit_web_view_get_website_data_manager(view);
#endif
}

// Whether the request asks to install media plugins (WebKitGTK 6.0 has no such request).
inline bool asks_for_media_plugins(WebKitPermissionRequest* request) {
#if KQ_GTK4
  (void)request;
  return false;
#else
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request);
  G_GNUC_END_IGNORE_DEPRECATIONS
#endif
}

// --- Windows -------------------------------------------------------------------------------------
inline bool window_is_fullscreen(GtkWindow* window) {
#if KQ_GTK4
  return gtk_window_is_fullscreen(window);
#else
  Surface* surface = surface_of(window);
  return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
#endif
}

inline void minimize_window(GtkWindow* window) {
#if KQ_GTK4
  gtk_window_minimize(window);
#else
  gtk_window_iconify(window);
#endif
}

// The size the window asks for (GTK 4: its default size, which resizes a shown window too).
inline std::pair<int, int> window_size(GtkWindow* window) {
  int width = 0, height = 0;
#if KQ_GTK4
  gtk_window_get_default_size(window, &width, &height);
#else
  gtk_window_get_size(window, &width, &height);
#endif
  return {width, height};
}

inline void set_window_size(GtkWindow* window, int width, int height) {
#if KQ_GTK4
  gtk_window_set_default_size(window, width, height);
#else
  gtk_window_resize(window, width, height);
#endif
}

// --- Written per toolkit (gtk_compat_gtk3.cpp, gtk_compat_gtk4.cpp) ------------------------------
// Differences of more than a call, in functions as small as the ones above.

std::vector<GdkMonitor*> monitors_of(GdkDisplay* display);

// Whether the session draws the title bars of windows that do not draw their own: an X11 window
// manager that says it is there, or a Wayland compositor that prefers to (GTK 4 cannot ask).
bool session_decorates_windows(GdkDisplay* display);

// `child` added at the start of the vertical `box`.
void prepend_to_box(GtkWidget* box, GtkWidget* child);

// Where (x, y) of `from` lies in `to`; nothing when the two are not in one window.
std::optional<std::pair<double, double>> translate(GtkWidget* from, GtkWidget* to, double x,
                                                   double y);

// Every toplevel window GTK has, in no order.
std::vector<GtkWindow*> toplevels();

// The children of `widget`, the toolkit's own parts included.
std::vector<GtkWidget*> children_of(GtkWidget* widget);

}  // namespace kq::native::gtk
