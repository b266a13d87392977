// A window on GTK.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/gtk/gtk_compat.hpp"
#include "native/gtk/gtk_object.hpp"
#include "native/platform.hpp"

namespace kq::native::gtk {

class GtkPlatform;
class GtkWebviewImpl;

// Logical lengths in device pixels.
inline std::uint32_t to_physical(int logical, double scale) {
  return static_cast<std::uint32_t>(std::lround(std::max(logical, 0) * scale));
}

inline std::int32_t to_physical_signed(double logical, double scale) {
  return static_cast<std::int32_t>(std::lround(logical * scale));
}

// A window: a GtkApplicationWindow with the menu bar in its title bar and a web view as its
// content.
class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  GtkWindowImpl(GtkPlatform& platform, const WindowDescription& desc, WindowEvents events);
  GtkWindow* gtk_window() const { return window_.get(); }
  // The window's minimum and fixed size, applied only while the window decides its own size.
  void apply_size_constraints();
  void lift_size_constraints();
  ~GtkWindowImpl() override;

  const std::string& label() const override { return label_; }
  std::string title() const override;
  void set_title(const std::string& title) override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  PhysicalPosition inner_position() const override;
  PhysicalPosition outer_position() const override;
  double scale_factor() const override;
  std::optional<Monitor> current_monitor() const override;
  bool is_focused() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_visible() const override;
  bool is_resizable() const override;
  bool is_decorated() const override;
  bool is_dark() const override;
  bool is_maximizable() const override { return desc_.maximizable; }
  bool is_minimizable() const override { return desc_.minimizable; }
  bool is_closable() const override;
  void set_resizable(bool resizable) override;
  void set_decorated(bool decorated) override;
  void set_closable(bool closable) override;
  void set_inner_size(LogicalSize size) override;
  void set_min_inner_size(std::optional<LogicalSize> size) override;
  void set_outer_position(LogicalPosition position) override;
  void maximize() override;
  void unmaximize() override;
  void unminimize() override;
  void set_fullscreen(bool fullscreen) override;
  void hide() override;
  void minimize() override;
  void toggle_maximize() override;
  void toggle_fullscreen() override;
  void present() override;
  void when_state_applied(std::function<void()> done) override;
  void close() override;
  void destroy() override;
  std::shared_ptr<Webview> create_webview(WebviewDescription desc) override;

  void show() override;
  GtkWindow* widget() const { return window_.get(); }
  // The inner area: what the web view shows, below the menu bar. Null until it has a web view.
  GtkWidget* content_area() const { return content_; }
  GtkWebviewImpl* webview() const { return webview_.get(); }
  void set_menu_model(GMenuModel* model);

 private:
  // Written per toolkit (gtk_window_gtk3.cpp, gtk_window_gtk4.cpp):
  // The toolkit's signals of a window asked to close, moved, resized and of a state changed.
  void connect_toolkit_signals();
  // Once the window has its surface: watches its layouts and moves.
  void watch_surface();
  // Before the compositor sizes the window: the inner size a restore should come back to.
  void remember_restored_size();
  // Moves the window the toolkit's own way where it has to be; false when it leaves it to X11.
  bool move_by_toolkit(LogicalPosition position);
#if KQ_GTK4
  static gboolean on_xevent(GdkDisplay* display, gpointer xevent, gpointer self);
  // Whether the keyboard is on the menu bar with none of its menus open.
  bool keyboard_left_on_menu_bar() const;
#else
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
#endif

  static void on_destroy(GtkWidget*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  void stop_watching_xevents();
  void report_move();
  // After the window was laid out anew: its inner size, read on the next turn.
  void laid_out();
  // Runs Toggle Full Screen for its key while the window is full screen, before the page has the
  // key; true when it did.
  bool leave_fullscreen_by_key(guint keyval, GdkModifierType state);
  static void on_notify_active(GObject*, GParamSpec*, gpointer self);
  static void on_notify_scale(GObject*, GParamSpec*, gpointer self);
  void move_to(LogicalPosition position);
  void settle_placement();
  // Maximize, full screen, minimize and present go through here (see gtk_window.cpp).
  void request_state(void (*change)(GtkWindowImpl&));
  void settle_next();
  void stop_settling();
  static void on_after_paint(GdkFrameClock*, gpointer self);
  // The height of what sits above the web view inside the size GTK is asked for.
  int chrome_height(int width) const;
  // Once laid out, adjusts the window so the content area has the last requested inner size.
  void correct_inner_size();

  GtkPlatform& platform_;
  std::string label_;
  WindowDescription desc_;
  WindowEvents events_;
  GObjectPtr<GtkWindow> window_;
  bool dark_ = false;  // the appearance last reported
  GtkWidget* menubar_ = nullptr;
  GtkWidget* header_ = nullptr;    // the title bar the window draws, holding the menu bar; or none
  GtkWidget* menu_row_ = nullptr;  // or the box of the menu bar's row above the content
  GtkWidget* content_ = nullptr;   // the web view's area: the window's inner area
  std::shared_ptr<GtkWebviewImpl> webview_;
  PhysicalSize last_inner_{};
  double last_scale_ = 0;
  std::optional<PhysicalPosition> last_outer_;
  // The position asked with the window, held for a while once a window manager has framed it.
  struct Placing {
    LogicalPosition asked;
    std::optional<std::chrono::steady_clock::time_point> until;  // set once framed
    int tries = 0;
  };
  std::optional<Placing> placing_;
  // GTK 4: where the window's X events are watched, if on X11.
  GdkDisplay* xevent_display_ = nullptr;
  // GTK 3: the inner size before maximized or full screen.
  std::optional<LogicalSize> restored_inner_;
  std::optional<LogicalSize> requested_inner_;
  unsigned inner_size_requests_ = 0;
  std::deque<void (*)(GtkWindowImpl&)> state_requests_;
  std::vector<std::function<void()>> state_applied_;  // when_state_applied's, until then
  GObjectPtr<GdkFrameClock> settling_clock_;  // set while a state request waits for its commit
  guint settle_timeout_ = 0;
  bool destroyed_ = false;
};

}  // namespace kq::native::gtk
