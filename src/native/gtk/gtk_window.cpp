// Windows on GTK: size, place and state, and the events they report.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <X11/Xatom.h>

#include "native/gtk/gtk_menus.hpp"
#include "native/gtk/gtk_object.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_webview.hpp"
#include "native/gtk/gtk_window.hpp"
#include "native/main_thread.hpp"

namespace kq::native::gtk {

namespace {

std::optional<std::pair<int, int>> x11_origin(GtkWindow* window) {
  Surface* surface = surface_of(window);
  if (!is_x11(surface)) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(display_of(surface));
  ::Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(display, xid_of(surface), DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return std::pair(x, y);
}

// The window manager's frame around an X11 window, in device pixels: none without a window
// manager, or before it framed the window.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
};

Frame x11_frame(GtkWindow* window) {
  Surface* surface = surface_of(window);
  if (!is_x11(surface)) return {};
  Display* display = gdk_x11_display_get_xdisplay(display_of(surface));
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (extents == None ||
      XGetWindowProperty(display, xid_of(surface), extents, 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) != Success)
    return {};
  Frame frame;
  if (type == XA_CARDINAL && format == 32 && count == 4) {
    const auto* side = reinterpret_cast<const long*>(data);  // Xlib's format 32 is long
    frame = {static_cast<int>(side[0]), static_cast<int>(side[1]), static_cast<int>(side[2]),
             static_cast<int>(side[3])};
  }
  if (data != nullptr) XFree(data);
  return frame;
}

}  // namespace

GtkWindowImpl::GtkWindowImpl(GtkPlatform& platform, const WindowDescription& desc,
                             WindowEvents events)
    : platform_(platform), label_(desc.label), desc_(desc), events_(std::move(events)) {
  // GTK keeps a toplevel until it is destroyed; this object keeps it until it goes itself.
  window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_application_window_new(platform_.app())));
  gtk_window_set_resizable(window_.get(), desc_.resizable);
  gtk_window_set_decorated(window_.get(), desc_.decorations);
  gtk_window_set_deletable(window_.get(), desc_.closable);
  if (desc_.decorations) {
    menubar_ = menu_bar_new(platform_.menu_model());
    // Where the session draws title bars, the window manager's is the window's, and the menu bar
    // is the first row of the content (added with the web view). Elsewhere the window draws its
    // own title bar, with the menu bar in it. A drawn title bar is far from free: with software
    // rendering its rounded corners and shadow cost more start-up time and memory than the rest
    // of the window, and it is repainted with the page.
    if (!platform_.session_decorates_windows()) {
      GtkWidget* header = header_bar_new();
      header_ = header;
      gtk_header_bar_pack_start(GTK_HEADER_BAR(header), menubar_);
      show_widget_and_children(header);
      gtk_window_set_titlebar(window_.get(), header);
    } else {
      g_object_ref_sink(menubar_);  // until it has its row
    }
  }
  // After the title bar: GTK 3 gives a window its header bar's title, none here.
  gtk_window_set_title(window_.get(), desc_.title.c_str());
  gtk_widget_insert_action_group(GTK_WIDGET(window_.get()), kAppGroup, platform_.actions());
  connect_toolkit_signals();
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(&on_destroy), this);
  g_signal_connect(window_.get(), "realize", G_CALLBACK(&on_realize), this);
  g_signal_connect(window_.get(), "notify::is-active", G_CALLBACK(&on_notify_active), this);
  g_signal_connect(window_.get(), "notify::scale-factor", G_CALLBACK(&on_notify_scale), this);
  // Theme changes are reported when the window's appearance changes: either setting may do it.
  dark_ = is_dark();
  for (const char* setting :
       {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
    g_signal_connect(gtk_settings_get_default(), setting,
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       const bool dark = w->is_dark();
                       if (dark == std::exchange(w->dark_, dark)) return;
                       if (w->events_.on_theme_changed) w->events_.on_theme_changed(dark);
                     }),
                     this);
  }
}

GtkWindowImpl::~GtkWindowImpl() {
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  stop_settling();
  stop_watching_xevents();
  if (menubar_ != nullptr && header_ == nullptr && menu_row_ == nullptr)
    g_object_unref(menubar_);  // never given its row
  if (!destroyed_) {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    platform_.forget_window(this);
    if (webview_) webview_->detach();
    destroy_window(window_.get());
  }
}

std::shared_ptr<Webview> GtkWindowImpl::create_webview(WebviewDescription desc) {
  KQ_MAIN_THREAD_ONLY();
  webview_ = std::make_shared<GtkWebviewImpl>(platform_, *this, std::move(desc));
  content_ = webview_->build();
  if (menubar_ != nullptr && header_ == nullptr) {
    menu_row_ = box_around(content_);
    prepend_to_box(menu_row_, menubar_);
    g_object_unref(menubar_);  // the row holds it now
    set_content(window_.get(), menu_row_);
  } else {
    set_content(window_.get(), content_);
  }
  apply_size_constraints();
  return webview_;
}

void GtkWindowImpl::apply_size_constraints() {
  if (destroyed_) return;
  // While the compositor decides the size (maximized or full screen), the window takes any size:
  // a minimum or a fixed size then would make it commit a size other than the one configured,
  // which a Wayland compositor punishes by disconnecting the program. The constraints come back
  // when the state ends.
  const bool free = !gtk_window_is_maximized(window_.get()) && !window_is_fullscreen(window_.get());
  gtk_window_set_resizable(window_.get(), desc_.resizable || !free);
  if (!webview_ || webview_->view() == nullptr) return;
  const std::optional<LogicalSize> min = free ? desc_.min_size : std::nullopt;
  gtk_widget_set_size_request(GTK_WIDGET(webview_->view()),
                              min ? static_cast<int>(std::lround(min->width)) : -1,
                              min ? static_cast<int>(std::lround(min->height)) : -1);
}

int GtkWindowImpl::chrome_height(int width) const {
  int height = menu_row_ != nullptr ? natural_height(menubar_, width) : 0;
  if (kWindowSizeCountsTitleBar && header_ != nullptr) height += natural_height(header_, width);
  return height;
}

void GtkWindowImpl::set_inner_size(LogicalSize size) {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return;
  // GTK 4's default size counts the title bar and the frame, GTK 3's size a border: start from
  // the title bar's height, and correct by what the content area really got once laid out.
  // GTK 3 on Wayland sizes the content exactly as asked, and lays it out a few times before it
  // settles there: a correction would read a passing size.
  if (!kWaylandSizesContentExactly || !platform_.on_wayland()) requested_inner_ = size;
  ++inner_size_requests_;
  const int width = static_cast<int>(std::lround(size.width));
  set_window_size(window_.get(), width,
                  static_cast<int>(std::lround(size.height)) + chrome_height(width));
}

void GtkWindowImpl::correct_inner_size() {
  if (!requested_inner_ || gtk_window_is_maximized(window_.get()) ||
      window_is_fullscreen(window_.get()))
    return;
  const LogicalSize want = *std::exchange(requested_inner_, std::nullopt);
  if (content_ == nullptr) return;
  const int dw = static_cast<int>(std::lround(want.width)) - width_of(content_);
  const int dh = static_cast<int>(std::lround(want.height)) - height_of(content_);
  const auto [width, height] = window_size(window_.get());
  if (dw == 0 && dh == 0) return;
  set_window_size(window_.get(), width + dw, height + dh);
}

void GtkWindowImpl::show() {
  KQ_MAIN_THREAD_ONLY();
  set_inner_size(desc_.inner_size);
  if (desc_.maximized || desc_.fullscreen) lift_size_constraints();
  if (desc_.maximized) gtk_window_maximize(window_.get());
  if (desc_.fullscreen) gtk_window_fullscreen(window_.get());
  if (!desc_.visible) return;
  gtk_window_present(window_.get());
  if (desc_.focus && webview_ && webview_->view() != nullptr)
    gtk_widget_grab_focus(GTK_WIDGET(webview_->view()));
}

// A page may take F11 for its own full screen (a keydown handler calling requestFullscreen, as
// web editors do). In a window already full screen, by the menu or by the page, such a page
// would hold the window there: it enters its own full screen on the key and leaves only that
// (WebKit leaves the window full screen when it was before). So there, as in browsers, the key
// the menu shows leaves full screen before the page sees it; and WebKit ends the page's full
// screen with the window's. Escape stays the page's, which leaves its own full screen with it.
bool GtkWindowImpl::leave_fullscreen_by_key(guint keyval, GdkModifierType state) {
  return !destroyed_ && window_is_fullscreen(window_.get()) &&
         platform_.activate_shortcut(keyval, state, PredefinedKind::Fullscreen);
}

void GtkWindowImpl::on_realize(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (w->desc_.position) {
    w->move_to(*w->desc_.position);
    w->placing_ = Placing{.asked = *w->desc_.position, .until = std::nullopt, .tries = 0};
  }
  w->watch_surface();
}

void GtkWindowImpl::stop_watching_xevents() {
  if (xevent_display_ != nullptr) g_signal_handlers_disconnect_by_data(xevent_display_, this);
  xevent_display_ = nullptr;
}

void GtkWindowImpl::report_move() {
  if (placing_) settle_placement();
  const PhysicalPosition outer = outer_position();
  if (last_outer_ == outer) return;
  last_outer_ = outer;
  if (events_.on_moved) events_.on_moved(outer);
}

// A new window that asked for its position can land a few pixels off it, by its frame's size:
// under load openbox and GTK 4 now and then move it once more after framing it where asked (seen
// in the window's configure events; what sends the move is not known). For two seconds after the
// window is framed, such a position is asked again, at most three times; a move by more than the
// frame's size is someone's choice and ends the watch.
void GtkWindowImpl::settle_placement() {
  const Frame frame = x11_frame(window_.get());
  if (frame.left == 0 && frame.top == 0) return;  // not framed yet, or no frame to place
  const auto now = std::chrono::steady_clock::now();
  if (!placing_->until) placing_->until = now + std::chrono::seconds(2);
  const double scale = scale_factor();
  const PhysicalPosition wanted{to_physical_signed(placing_->asked.x, scale),
                                to_physical_signed(placing_->asked.y, scale)};
  const PhysicalPosition outer = outer_position();
  if (outer == wanted) return;
  const int reach = frame.left + frame.right + frame.top + frame.bottom;
  if (now > *placing_->until || placing_->tries == 3 || std::abs(outer.x - wanted.x) > reach ||
      std::abs(outer.y - wanted.y) > reach) {
    placing_.reset();
    return;
  }
  ++placing_->tries;
  move_to(placing_->asked);
}

void GtkWindowImpl::move_to(LogicalPosition position) {
  // Wayland leaves placement to the compositor; X11 lets a client place its own window. The
  // position is the frame's, as a window manager reads a request of a window with north-west
  // gravity; a window manager places a new window itself unless the position was the user's.
  Surface* surface = surface_of(window_.get());
  if (!is_x11(surface) || move_by_toolkit(position)) return;
  Display* display = gdk_x11_display_get_xdisplay(display_of(surface));
  const double scale = surface_scale(surface);
  const int x = to_physical_signed(position.x, scale);
  const int y = to_physical_signed(position.y, scale);
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  XGetWMNormalHints(display, xid_of(surface), hints, &supplied);
  hints->flags |= USPosition;
  hints->x = x;
  hints->y = y;
  XSetWMNormalHints(display, xid_of(surface), hints);
  XFree(hints);
  XMoveWindow(display, xid_of(surface), x, y);
}

void GtkWindowImpl::laid_out() {
  // Allocation follows the layout: read the new inner size on the next turn. A size requested
  // in between is corrected by a later layout, one that had it.
  std::weak_ptr<GtkWindowImpl> weak = weak_from_this();
  platform_.post([weak, requests = inner_size_requests_] {
    auto window = weak.lock();
    if (!window || window->destroyed_) return;
    if (requests == window->inner_size_requests_) window->correct_inner_size();
    const PhysicalSize inner = window->inner_size();
    if (inner == window->last_inner_ || inner.width == 0) return;
    window->last_inner_ = inner;
    if (window->events_.on_resized) window->events_.on_resized(inner);
  });
}

void GtkWindowImpl::on_notify_active(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (w->events_.on_focus_changed) w->events_.on_focus_changed(w->is_focused());
}

void GtkWindowImpl::on_notify_scale(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const double scale = w->scale_factor();
  if (scale == w->last_scale_) return;
  w->last_scale_ = scale;
  if (w->events_.on_scale_changed) w->events_.on_scale_changed(scale, w->inner_size());
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (w->destroyed_) return;
  auto keep = w->shared_from_this();  // the destroyed handler may drop the last owner
  w->destroyed_ = true;
  g_signal_handlers_disconnect_by_data(w->window_.get(), w);
  w->stop_settling();
  for (auto& done : std::exchange(w->state_applied_, {})) done();
  w->stop_watching_xevents();
  w->platform_.forget_window(w);
  if (w->webview_) w->webview_->detach();
  if (w->events_.on_destroyed) w->events_.on_destroyed();
}

void GtkWindowImpl::close() {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return;
  auto keep = shared_from_this();
  if (events_.on_close_requested && !events_.on_close_requested()) return;
  // The page's beforeunload has its say before the window goes.
  if (!webview_) return destroy();
  webview_->try_close([weak = weak_from_this()] {
    if (auto window = weak.lock()) window->destroy();
  });
}

void GtkWindowImpl::destroy() {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return;
  destroy_window(window_.get());
  // GTK 4 emits "destroy" only when the last reference goes, and this object keeps one until it
  // is released itself: finish the destruction now (GTK 3 has emitted it already).
  on_destroy(GTK_WIDGET(window_.get()), this);
}

std::string GtkWindowImpl::title() const {
  KQ_MAIN_THREAD_ONLY();
  const char* t = gtk_window_get_title(window_.get());
  return t != nullptr ? t : "";
}

void GtkWindowImpl::set_title(const std::string& title) {
  KQ_MAIN_THREAD_ONLY();
  if (!destroyed_) gtk_window_set_title(window_.get(), title.c_str());
}

double GtkWindowImpl::scale_factor() const {
  KQ_MAIN_THREAD_ONLY();
  return destroyed_ ? 1.0 : gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
}

PhysicalSize GtkWindowImpl::inner_size() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_ || content_ == nullptr) return {};
  const double scale = scale_factor();
  return {to_physical(width_of(content_), scale), to_physical(height_of(content_), scale)};
}

PhysicalSize GtkWindowImpl::outer_size() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return {};
  const double scale = scale_factor();
  const Frame frame = x11_frame(window_.get());
  return {to_physical(width_of(GTK_WIDGET(window_.get())), scale) +
              static_cast<std::uint32_t>(frame.left + frame.right),
          to_physical(height_of(GTK_WIDGET(window_.get())), scale) +
              static_cast<std::uint32_t>(frame.top + frame.bottom)};
}

PhysicalPosition GtkWindowImpl::outer_position() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return {};
  const auto origin = x11_origin(window_.get());
  if (!origin) return {};
  const Frame frame = x11_frame(window_.get());
  return {origin->first - frame.left, origin->second - frame.top};
}

PhysicalPosition GtkWindowImpl::inner_position() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return {};
  const auto origin = x11_origin(window_.get());
  PhysicalPosition inner =
      origin ? PhysicalPosition{origin->first, origin->second} : PhysicalPosition{};
  const auto at =
      content_ != nullptr ? translate(content_, GTK_WIDGET(window_.get()), 0, 0) : std::nullopt;
  if (at) {
    const double scale = scale_factor();
    inner.x += to_physical_signed(at->first, scale);
    inner.y += to_physical_signed(at->second, scale);
  }
  return inner;
}

std::optional<Monitor> GtkWindowImpl::current_monitor() const {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_) return std::nullopt;
  Surface* surface = surface_of(window_.get());
  if (surface == nullptr) return platform_.primary_monitor();
  GdkMonitor* monitor = monitor_at(surface);
  if (monitor == nullptr) return platform_.primary_monitor();
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  for (const Monitor& m : platform_.monitors()) {
    const int scale = gdk_monitor_get_scale_factor(monitor);
    if (m.position.x == geometry.x * scale && m.position.y == geometry.y * scale) return m;
  }
  return platform_.primary_monitor();
}

bool GtkWindowImpl::is_focused() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && gtk_window_is_active(window_.get());
}
bool GtkWindowImpl::is_maximized() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && gtk_window_is_maximized(window_.get());
}
bool GtkWindowImpl::is_fullscreen() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && window_is_fullscreen(window_.get());
}
bool GtkWindowImpl::is_visible() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_.get()));
}
bool GtkWindowImpl::is_resizable() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && gtk_window_get_resizable(window_.get());
}
bool GtkWindowImpl::is_decorated() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && gtk_window_get_decorated(window_.get());
}

bool GtkWindowImpl::is_minimized() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && surface_minimized(surface_of(window_.get()));
}

bool GtkWindowImpl::is_dark() const {
  KQ_MAIN_THREAD_ONLY();
  gboolean prefer_dark = FALSE;
  char* theme_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme_name, nullptr);
  const GCharPtr theme(theme_name);
  bool dark = prefer_dark;
  if (theme) {
    std::string name(theme.get());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dark = dark || name.find("dark") != std::string::npos;
  }
  return dark;
}

void GtkWindowImpl::minimize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([](GtkWindowImpl& w) { minimize_window(w.window_.get()); });
}

void GtkWindowImpl::toggle_maximize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([](GtkWindowImpl& w) {
    if (gtk_window_is_maximized(w.window_.get())) {
      gtk_window_unmaximize(w.window_.get());
    } else {
      w.lift_size_constraints();
      gtk_window_maximize(w.window_.get());
    }
  });
}

bool GtkWindowImpl::is_closable() const {
  KQ_MAIN_THREAD_ONLY();
  return !destroyed_ && gtk_window_get_deletable(window_.get());
}

void GtkWindowImpl::set_resizable(bool resizable) {
  KQ_MAIN_THREAD_ONLY();
  desc_.resizable = resizable;
  apply_size_constraints();
}

void GtkWindowImpl::set_decorated(bool decorated) {
  KQ_MAIN_THREAD_ONLY();
  desc_.decorations = decorated;
  if (!destroyed_) gtk_window_set_decorated(window_.get(), decorated);
}

void GtkWindowImpl::set_closable(bool closable) {
  KQ_MAIN_THREAD_ONLY();
  desc_.closable = closable;
  if (!destroyed_) gtk_window_set_deletable(window_.get(), closable);
}

void GtkWindowImpl::set_min_inner_size(std::optional<LogicalSize> size) {
  KQ_MAIN_THREAD_ONLY();
  // The window cannot become smaller than its content asks for.
  desc_.min_size = size;
  apply_size_constraints();
}

void GtkWindowImpl::set_outer_position(LogicalPosition position) {
  KQ_MAIN_THREAD_ONLY();
  placing_.reset();
  if (!destroyed_) move_to(position);
}

void GtkWindowImpl::maximize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([](GtkWindowImpl& w) {
    w.lift_size_constraints();
    gtk_window_maximize(w.window_.get());
  });
}

void GtkWindowImpl::lift_size_constraints() {
  // Before the compositor is asked to decide the size; the state's notification puts them back
  // if it declines.
  gtk_window_set_resizable(window_.get(), TRUE);
  if (webview_ && webview_->view() != nullptr)
    gtk_widget_set_size_request(GTK_WIDGET(webview_->view()), -1, -1);
  remember_restored_size();
}

void GtkWindowImpl::unmaximize() {
  KQ_MAIN_THREAD_ONLY();
  request_state([](GtkWindowImpl& w) { gtk_window_unmaximize(w.window_.get()); });
}

void GtkWindowImpl::unminimize() {
  KQ_MAIN_THREAD_ONLY();
  present();
}

void GtkWindowImpl::set_fullscreen(bool fullscreen) {
  KQ_MAIN_THREAD_ONLY();
  if (fullscreen) {
    request_state([](GtkWindowImpl& w) {
      w.lift_size_constraints();
      gtk_window_fullscreen(w.window_.get());
    });
  } else {
    request_state([](GtkWindowImpl& w) { gtk_window_unfullscreen(w.window_.get()); });
  }
}

void GtkWindowImpl::hide() {
  KQ_MAIN_THREAD_ONLY();
  if (!destroyed_) gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
}

void GtkWindowImpl::toggle_fullscreen() {
  KQ_MAIN_THREAD_ONLY();
  request_state([](GtkWindowImpl& w) {
    if (window_is_fullscreen(w.window_.get())) {
      gtk_window_unfullscreen(w.window_.get());
    } else {
      w.lift_size_constraints();
      gtk_window_fullscreen(w.window_.get());
    }
  });
}

void GtkWindowImpl::present() {
  KQ_MAIN_THREAD_ONLY();
  request_state([](GtkWindowImpl& w) { gtk_window_present(w.window_.get()); });
}

// A Wayland compositor works out the size of its next configure from the state the window last
// committed, and disconnects a program whose committed size differs from a maximized or full-screen
// size it configured. A request made before the window committed the previous one (or its first
// frame after being shown) can get a size it cannot match: Weston leaving full screen before a
// maximize was committed configures "maximized, 0 by 0". So on Wayland each state request waits
// for the compositor's answer and the frame that commits it before the next one goes out; a
// minimized window paints no frames, and a request it makes waits at most half a second.
void GtkWindowImpl::request_state(void (*change)(GtkWindowImpl&)) {
  if (destroyed_) return;
  state_requests_.push_back(change);
  if (!settling_clock_) settle_next();
}

void GtkWindowImpl::when_state_applied(std::function<void()> done) {
  KQ_MAIN_THREAD_ONLY();
  if (destroyed_ || (state_requests_.empty() && !settling_clock_)) return done();
  state_applied_.push_back(std::move(done));
}

void GtkWindowImpl::settle_next() {
  while (!destroyed_ && !state_requests_.empty()) {
    const auto change = state_requests_.front();
    state_requests_.pop_front();
    change(*this);
    GtkWidget* widget = GTK_WIDGET(window_.get());
    if (!platform_.on_wayland() || !gtk_widget_get_mapped(widget)) continue;
    // The compositor's configure is in once the round trip is back; the next frame commits it.
    gdk_display_sync(gtk_widget_get_display(widget));
    if (destroyed_ || !gtk_widget_get_mapped(widget)) continue;
    // Held: hiding the window in the meantime lets go of its clock.
    settling_clock_ = GObjectPtr<GdkFrameClock>::ref(gtk_widget_get_frame_clock(widget));
    g_signal_connect(settling_clock_.get(), "after-paint", G_CALLBACK(&on_after_paint), this);
    settle_timeout_ = g_timeout_add(
        500,
        +[](gpointer self) -> gboolean {
          static_cast<GtkWindowImpl*>(self)->settle_timeout_ = 0;  // ends by returning
          on_after_paint(nullptr, self);
          return G_SOURCE_REMOVE;
        },
        this);
    gtk_widget_queue_draw(widget);
    return;
  }
  for (auto& done : std::exchange(state_applied_, {})) done();
}

void GtkWindowImpl::on_after_paint(GdkFrameClock*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto keep = w->shared_from_this();
  w->stop_settling();
  w->settle_next();
}

void GtkWindowImpl::stop_settling() {
  if (settling_clock_) {
    g_signal_handlers_disconnect_by_data(settling_clock_.get(), this);
    settling_clock_.reset();
  }
  if (settle_timeout_ != 0) g_source_remove(std::exchange(settle_timeout_, 0));
}

}  // namespace kq::native::gtk
