// The GTK 4 + WebKitGTK implementation of the platform interface. Only files of this folder
// include toolkit headers.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "native/platform.hpp"

namespace kq::native::gtk {

class GtkPlatform;
class GtkWindowImpl;

// Logical lengths in device pixels.
inline std::uint32_t to_physical(int logical, double scale) {
  return static_cast<std::uint32_t>(std::lround(std::max(logical, 0) * scale));
}

inline std::int32_t to_physical_signed(double logical, double scale) {
  return static_cast<std::int32_t>(std::lround(logical * scale));
}

// The web view of a window: a WebKitWebView filling the window's content area.
class GtkWebviewImpl final : public Webview, public std::enable_shared_from_this<GtkWebviewImpl> {
 public:
  GtkWebviewImpl(GtkPlatform& platform, GtkWindowImpl& window, WebviewSpec desc);
  ~GtkWebviewImpl() override;

  const std::string& label() const override { return spec_.label; }
  std::string url() const override;
  void load_url(const std::string& url) override;
  void reload() override;
  void evaluate_script(const std::string& script,
                       std::function<void(std::optional<std::string>)> done) override;
  void call_async_function(const std::string& body,
                           std::function<void(ScriptResult)> done) override;
  void execute_editing_command(const std::string& command) override;
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  void set_visible(bool visible) override;
  void focus() override;
  void set_zoom(double factor) override;
  void print() override;

  // Builds the WebKitWebView and its container; returns the widget to put in the window.
  GtkWidget* build();
  // Called when the window goes away; later calls report that the web view is gone.
  void detach();
  // Gives the page its beforeunload say before it goes: `then` runs once the page lets it go
  // (at once when there is no page to ask), and never when the user chose to stay. A page that
  // does not answer within a few seconds, with no dialog up, counts as letting it go.
  void try_close(std::function<void()> then);
  bool alive() const { return view_ != nullptr; }
  WebKitWebView* view() const { return view_; }
  const WebviewSpec& desc() const { return spec_; }
  GtkPlatform& platform() const { return platform_; }

 private:
  static void on_message(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                 gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self);
  void install_drop_target(GtkWidget* container);

  GtkPlatform& platform_;
  GtkWindowImpl& window_;
  WebviewSpec spec_;
  WebKitWebView* view_ = nullptr;  // a reference of our own while attached
  // Shows the offline page in place of `uri`, which failed, and retries it later.
  void show_offline(const std::string& uri, const GError* error);
  void retry_now();
  void stop_retrying();

  std::function<void()> on_closed_;  // what try_close runs once the page lets the view go
  guint close_timeout_ = 0;          // the source that stops waiting for an unanswering page
  bool page_shown_ = false;          // a page has loaded without failing
  bool load_failed_ = false;         // the current load failed
  std::string committed_uri_;        // the address of the page shown
  std::string offline_uri_;          // the address the offline page stands in for
  bool alternate_pending_ = false;   // the offline page is about to commit
  bool showing_alternate_ = false;   // the page shown is the offline page
  unsigned retries_ = 0;             // automatic retries since the offline page was first shown
  guint retry_source_ = 0;
};

class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  GtkWindowImpl(GtkPlatform& platform, const WindowSpec& desc, WindowEvents events);
  GtkWindow* gtk_window() const { return window_; }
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
  bool is_maximizable() const override { return spec_.maximizable; }
  bool is_minimizable() const override { return spec_.minimizable; }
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
  void close() override;
  void destroy() override;
  std::shared_ptr<Webview> create_webview(WebviewSpec desc) override;

  void show() override;
  GtkWindow* widget() const { return window_; }
  GtkWebviewImpl* webview() const { return webview_.get(); }
  void set_menu_model(GMenuModel* model);

 private:
  static gboolean on_close_request(GtkWindow*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static gboolean on_xevent(GdkDisplay* display, gpointer xevent, gpointer self);
  void report_move();
  void stop_watching_xevents();
  static void on_surface_layout(GdkSurface*, int, int, gpointer self);
  static void on_notify_active(GObject*, GParamSpec*, gpointer self);
  static void on_notify_scale(GObject*, GParamSpec*, gpointer self);
  void move_to(LogicalPosition position);
  // Maximize, full screen, minimize and present go through here (see gtk_window.cpp).
  void request_state(void (*change)(GtkWindowImpl&));
  void settle_next();
  void stop_settling();
  static void on_after_paint(GdkFrameClock*, gpointer self);
  int title_bar_height(int width) const;
  // Once laid out, adjusts the window so the content area has the last requested inner size.
  void correct_inner_size();

  GtkPlatform& platform_;
  std::string label_;
  WindowSpec spec_;
  WindowEvents events_;
  GtkWindow* window_ = nullptr;
  bool dark_ = false;  // the appearance last reported
  GtkWidget* menubar_ = nullptr;
  std::shared_ptr<GtkWebviewImpl> webview_;
  PhysicalSize last_inner_{};
  double last_scale_ = 0;
  std::optional<PhysicalPosition> last_outer_;
  GdkDisplay* xevent_display_ = nullptr;  // where the window's X events are watched, if on X11
  std::optional<LogicalSize> requested_inner_;
  unsigned inner_size_requests_ = 0;
  std::deque<void (*)(GtkWindowImpl&)> state_requests_;
  GdkFrameClock* settling_clock_ = nullptr;  // set while a state request waits for its commit
  guint settle_timeout_ = 0;
  bool destroyed_ = false;
};

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(std::string application_id);
  ~GtkPlatform() override;

  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  bool is_main_thread() const override;
  void post(std::function<void()> work) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  std::optional<std::pair<double, double>> cursor_position() const override;
  bool has_screen_positions() const override;
  bool on_wayland() const { return on_wayland_; }
  std::shared_ptr<Window> create_window(const WindowSpec& desc, WindowEvents events) override;
  void set_app_menu(const MenuSpec& menu, MenuHandlers handlers) override;
  bool activate_predefined(PredefinedKind kind) override;
  void activate_menu_item(const std::string& id) override;
  std::string describe_app_menu() const override;
  void popup_menu(const std::string& window_label, const MenuSpec& menu,
                  std::optional<std::pair<double, double>> logical_position) override;

  GtkApplication* app() const { return app_; }
  // The menus' actions, which every window holds as its "app" group.
  GActionGroup* actions() const { return G_ACTION_GROUP(actions_); }
  GMenuModel* menu_model() const { return menu_model_; }
  // The window that has the keyboard focus, or the most recent one.
  GtkWindowImpl* active_window() const;
  void forget_window(GtkWindowImpl* window);

  // Handlers of the custom schemes, looked up per web view.
  void ensure_scheme(const std::string& scheme);

  // The shortcuts of the application menu's accelerators, shared by every window.
  GListStore* shortcuts();

  // The persistent network session every web view that is not private shares: website data,
  // cookies included, kept between runs in the program's data and cache folders
  // ($XDG_DATA_HOME/<identifier>/webkit, $XDG_CACHE_HOME/<identifier>/webkit).
  WebKitNetworkSession* network_session();

  // The "app." action of a Check item: a boolean state that draws its tick, set to the item's
  // state; activating it flips the tick and reports the item like any other.
  std::string check_action(const MenuItemSpec& item);

 private:
  void start_application();
  static void on_activate(GtkApplication*, gpointer self);
  void run_predefined(PredefinedKind kind);
  void install_actions();
  void drain_posted();

  std::string application_id_;
  GtkApplication* app_ = nullptr;
  std::thread::id main_thread_;
  std::function<void()> on_ready_;
  int exit_code_ = 0;
  bool on_x11_ = false;  // set before the loop starts; read from any thread after
  bool on_wayland_ = false;
  GMenuModel* menu_model_ = nullptr;
  MenuHandlers menu_handlers_;
  std::vector<GtkWindowImpl*> windows_;  // in creation order; owned by the application
  std::vector<std::string> schemes_;
  WebKitNetworkSession* session_ = nullptr;
  GListStore* shortcuts_ = nullptr;
  GSimpleActionGroup* actions_ = nullptr;
  std::unordered_map<std::string, std::string> check_actions_;  // item id -> action name
  std::mutex post_mutex_;
  std::deque<std::function<void()>> posted_;
  bool drain_scheduled_ = false;
  bool loop_ended_ = false;
};

// Hands a request of a custom scheme to the web view's handler with a responder that finishes it
// on the main thread.
void dispatch_scheme_request(GtkWebviewImpl& webview, WebKitURISchemeRequest* request,
                             const SchemeHandler& handler);

// The GMenu of a menu description: items between separators become sections; predefined items
// activate their "app." action, other items "app.menu-item" with their id.
GMenu* build_menu(const std::vector<MenuItemSpec>& items, GtkPlatform& platform);

// Converts an accelerator into GTK's accelerator syntax ("<Control><Shift>z", "F11").
std::string gtk_accelerator(const Accelerator& accelerator);

}  // namespace kq::native::gtk
