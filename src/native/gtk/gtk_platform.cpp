// The GTK application: start-up, the event loop, posting to the main thread, windows and monitors.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/startup_trace.hpp"
#include "config/fatal.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_window.hpp"
#include "native/main_thread.hpp"
#include "native/private_folder.hpp"

namespace kq::native::gtk {

namespace {

Monitor monitor_info(GdkMonitor* monitor) {
  Monitor m;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  m.scale_factor = scale;
  if (const char* name = monitor_name(monitor)) m.name = name;
  m.position = {geometry.x * scale, geometry.y * scale};
  m.size = {static_cast<std::uint32_t>(geometry.width * scale),
            static_cast<std::uint32_t>(geometry.height * scale)};
  const GdkRectangle work = monitor_workarea(monitor);
  m.work_area = {{work.x * scale, work.y * scale},
                 {static_cast<std::uint32_t>(work.width * scale),
                  static_cast<std::uint32_t>(work.height * scale)}};
  return m;
}

}  // namespace

namespace {

// Whether GDK will connect to a Wayland compositor: it tries Wayland first unless GDK_BACKEND
// names another backend first.
bool wayland_first() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* backend = std::getenv("GDK_BACKEND");
  const std::string_view first = backend == nullptr ? "" : std::string_view(backend);
  return display != nullptr && *display != '\0' &&
         (first.empty() || first.starts_with("wayland") || first.starts_with("*"));
}

}  // namespace

GtkPlatform::GtkPlatform(std::string application_id) : application_id_(std::move(application_id)) {
  // On Wayland, Mesa's EGL waits in eglSwapBuffers for the compositor's frame callback, which a
  // compositor does not send to a minimized window: the main thread would stop until the window
  // is shown again. GTK paces its frames by those callbacks itself, so Mesa need not wait. Set
  // here, before any other thread runs, and only where the user has not chosen.
  if (wayland_first()) setenv("vblank_mode", "0", 0);
  claim_main_thread();
}

int GtkPlatform::run(std::function<void()> on_ready) {
  KQ_MAIN_THREAD_ONLY();
  on_ready_ = std::move(on_ready);
  if (!app_) start_application();
  g_signal_connect(app(), "activate", G_CALLBACK(&GtkPlatform::on_activate), this);
  // The application lives until `exit`, not until its last window closes. Only the first
  // instance starts up: a second launch hands its activation to it and ends.
  g_signal_connect(app(), "startup",
                   G_CALLBACK(+[](GApplication* app, gpointer) { g_application_hold(app); }),
                   nullptr);
  // Arguments have no effect: GLib sees none.
  g_application_run(G_APPLICATION(app()), 0, nullptr);
  // Work still queued, and work posted from now on, is dropped: whoever waits for it stops.
  posted_.close();
  return exit_code_;
}

void GtkPlatform::on_activate(GtkApplication*, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  if (auto ready = std::exchange(platform->on_ready_, nullptr)) return ready();
  // Launched again: the running program shows its window instead of a second one opening.
  if (GtkWindowImpl* window = platform->active_window()) window->present();
}

void GtkPlatform::exit(int code) {
  KQ_MAIN_THREAD_ONLY();
  exit_code_ = code;
  if (app_) g_application_quit(G_APPLICATION(app()));
}

bool GtkPlatform::is_main_thread() const {
  return native::is_main_thread();
}

void GtkPlatform::post(std::function<void()> work) {
  if (!posted_.push(std::move(work))) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<GtkPlatform*>(self)->posted_.drain();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

std::vector<Monitor> GtkPlatform::monitors() const {
  KQ_MAIN_THREAD_ONLY();
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  for (GdkMonitor* monitor : monitors_of(display)) out.push_back(monitor_info(monitor));
  return out;
}

std::optional<Monitor> GtkPlatform::primary_monitor() const {
  KQ_MAIN_THREAD_ONLY();
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  if (GdkMonitor* m = primary_monitor_of(display)) return monitor_info(m);
  // Display servers that name no primary monitor: take the first.
  auto all = monitors();
  if (all.empty()) return std::nullopt;
  return all.front();
}

bool GtkPlatform::has_screen_positions() const {
  KQ_MAIN_THREAD_ONLY();
  return on_x11_;
}

std::optional<std::pair<double, double>> GtkPlatform::cursor_position() const {
  KQ_MAIN_THREAD_ONLY();
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(display);
  ::Window root, child;
  int root_x, root_y, win_x, win_y;
  unsigned int mask;
  if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &win_x, &win_y,
                     &mask))
    return std::nullopt;
  return std::pair<double, double>(root_x, root_y);
}

std::shared_ptr<Window> GtkPlatform::create_window(const WindowDescription& desc,
                                                   WindowEvents events) {
  KQ_MAIN_THREAD_ONLY();
  auto window = std::make_shared<GtkWindowImpl>(*this, desc, std::move(events));
  windows_.push_back(window.get());
  return window;
}

void GtkPlatform::forget_window(GtkWindowImpl* window) {
  std::erase(windows_, window);
}

GtkWindowImpl* GtkPlatform::active_window() const {
  for (GtkWindowImpl* w : windows_)
    if (w->is_focused()) return w;
  return windows_.empty() ? nullptr : windows_.back();
}

void GtkPlatform::start_application() {
  // The window's class and the desktop entry are named by the application id.
  g_set_prgname(application_id_.c_str());
  if (!init_toolkit())
    config::fatal("error while running orvane application", "cannot open display");
  startup_step("toolkit initialised");
  if (GdkDisplay* display = gdk_display_get_default();
      display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    on_x11_ = true;
    set_program_class(display, application_id_.c_str());
  } else {
    on_wayland_ = display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
  }
  app_ = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(application_id_.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  install_actions();
  startup_step("application made");
}

bool GtkPlatform::session_decorates_windows() const {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && ::kq::native::gtk::session_decorates_windows(display);
}

void GtkPlatform::page_loaded() {
  if (std::exchange(spell_checking_scheduled_, true)) return;
  // Text fields are spell-checked in the locale's languages, as "en_US" and "en", without
  // encodings, modifiers or "C". Loading the dictionaries holds this thread for tens of
  // milliseconds and keeps tens of megabytes, and no page needs them to show: they load a second
  // after the first page has loaded, when the loop is idle.
  g_timeout_add_seconds_full(
      G_PRIORITY_LOW, 1,
      +[](gpointer self) -> gboolean {
        std::vector<const char*> languages;
        for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
          if (std::strpbrk(*name, ".@") == nullptr && std::strcmp(*name, "C") != 0)
            languages.push_back(*name);
        }
        languages.push_back(nullptr);
        WebKitWebContext* context = static_cast<GtkPlatform*>(self)->web_context();
        webkit_web_context_set_spell_checking_languages(context, languages.data());
        webkit_web_context_set_spell_checking_enabled(context, TRUE);
        startup_step("spell checking set");
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

std::string GtkPlatform::program_folder(const char* base) const {
  return GCharPtr(g_build_filename(base, application_id_.c_str(), nullptr)).get();
}

std::string GtkPlatform::webkit_folder(const char* base) const {
  return GCharPtr(g_build_filename(base, application_id_.c_str(), "webkit", nullptr)).get();
}

void GtkPlatform::prepare_data_folders() const {
  for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
    prepare_private_folder(program_folder(base));
    prepare_private_folder(webkit_folder(base));
  }
}

}  // namespace kq::native::gtk

namespace kq::native {

std::unique_ptr<Platform> make_platform(const std::string& application_id,
                                        const std::string& program_name) {
  // The name the desktop shows with the program's notifications (their application name).
  g_set_application_name(program_name.c_str());
  auto platform = std::make_unique<gtk::GtkPlatform>(application_id);
  platform->prepare_data_folders();
  return platform;
}

}  // namespace kq::native
