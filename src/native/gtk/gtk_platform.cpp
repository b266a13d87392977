// The GTK application: start-up, the event loop, posting to the main thread, windows and monitors,
// the menus' actions, and what the web views share (schemes, content rules, permission answers).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "base/startup_trace.hpp"
#include "config/fatal.hpp"
#include "native/frame_rules.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_scheme.hpp"
#include "native/gtk/gtk_webview.hpp"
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
  load_dictionaries_after(std::chrono::seconds(1));
}

// Text fields are spell-checked in the locale's languages, as "en_US" and "en", without
// encodings, modifiers or "C". Loading the dictionaries holds this thread for tens of
// milliseconds and keeps tens of megabytes, and no page needs them to show: they load a second
// after the first page has loaded, when the loop is idle and no key or click has come for a
// second. Keys typed meanwhile would wait for the load: in the 2 s after a heavy editor page was
// ready the main thread spent 56 ms against a bare WebKitGTK window's 32, a fifth of it loading
// hunspell's dictionaries, right when the first keys came.
void GtkPlatform::load_dictionaries_after(std::chrono::milliseconds delay) {
  g_timeout_add_full(
      G_PRIORITY_LOW, static_cast<guint>(delay.count()),
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<GtkPlatform*>(data);
        constexpr gint64 kPauseUs = 1'000'000;
        const gint64 still_us = g_get_monotonic_time() - self->last_input_us_;
        if (still_us < kPauseUs) {
          self->load_dictionaries_after(std::chrono::ceil<std::chrono::milliseconds>(
              std::chrono::microseconds(kPauseUs - still_us)));
          return G_SOURCE_REMOVE;
        }
        std::vector<const char*> languages;
        for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
          if (std::strpbrk(*name, ".@") == nullptr && std::strcmp(*name, "C") != 0)
            languages.push_back(*name);
        }
        languages.push_back(nullptr);
        WebKitWebContext* context = self->web_context();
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

// --- Menus and their actions ---------------------------------------------------------------------

bool GtkPlatform::activate_shortcut(guint keyval, GdkModifierType state,
                                    std::optional<PredefinedKind> only) {
  const std::string only_action = only ? app_action(predefined_action(*only)) : std::string();
  for (const MenuShortcut& s : menu_shortcuts_) {
    if (only && s.action != only_action) continue;
    if (!key_matches(keyval, state, s.trigger)) continue;
    const std::string_view name = std::string_view(s.action).substr(kAppPrefix.size());
    g_action_group_activate_action(actions(), std::string(name).c_str(),
                                   s.id ? g_variant_new_string(s.id->c_str()) : nullptr);
    return true;
  }
  return false;
}

void GtkPlatform::install_actions() {
  // The menus' actions live in a group of the windows' own, under the usual "app" prefix, not
  // in the application: an application's actions are exported on the session bus, where any
  // process of the user could run them. The application exports nothing but activation.
  actions_ = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  for (const PredefinedAction& a : predefined_actions()) {
    const auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(a.name, nullptr));
    g_object_set_data(G_OBJECT(action.get()), data_key::kKind,
                      GINT_TO_POINTER(static_cast<int>(a.kind) + 1));
    g_signal_connect(
        action.get(), "activate", G_CALLBACK(+[](GSimpleAction* act, GVariant*, gpointer self) {
          const int kind = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(act), data_key::kKind));
          static_cast<GtkPlatform*>(self)->run_predefined(static_cast<PredefinedKind>(kind - 1));
        }),
        this);
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action.get()));
  }
  const auto item =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kMenuItemAction, G_VARIANT_TYPE_STRING));
  g_signal_connect(item.get(), "activate",
                   G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer self) {
                     auto* platform = static_cast<GtkPlatform*>(self);
                     if (platform->menu_handlers_.on_item)
                       platform->menu_handlers_.on_item(g_variant_get_string(id, nullptr));
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(item.get()));
}

void GtkPlatform::run_predefined(PredefinedKind kind) {
  GtkWindowImpl* window = active_window();
  GtkWebviewImpl* webview = window != nullptr ? window->webview() : nullptr;
  auto edit = [&](const char* command) {
    if (webview != nullptr) webview->execute_editing_command(command);
  };
  switch (kind) {
    case PredefinedKind::Copy:
      return edit("Copy");
    case PredefinedKind::Cut:
      return edit("Cut");
    case PredefinedKind::Paste:
      return edit("Paste");
    case PredefinedKind::SelectAll:
      return edit("SelectAll");
    case PredefinedKind::Undo:
      return edit("Undo");
    case PredefinedKind::Redo:
      return edit("Redo");
    case PredefinedKind::Minimize:
      if (window) window->minimize();
      return;
    case PredefinedKind::Maximize:
      if (window) window->toggle_maximize();
      return;
    case PredefinedKind::Fullscreen:
      if (window) window->toggle_fullscreen();
      return;
    case PredefinedKind::CloseWindow:
      if (window) window->close();
      return;
    case PredefinedKind::Hide:
      // The nearest thing to hiding an application: minimise its windows.
      for (GtkWindowImpl* w : windows_) w->minimize();
      return;
    case PredefinedKind::ShowAll:
    case PredefinedKind::BringAllToFront:
      for (GtkWindowImpl* w : windows_) w->present();
      return;
    case PredefinedKind::Quit: {
      // The main (first) window's page has its beforeunload say before the program ends.
      auto quit = [this] {
        if (menu_handlers_.on_quit) menu_handlers_.on_quit();
      };
      GtkWebviewImpl* main = windows_.empty() ? nullptr : windows_.front()->webview();
      if (main == nullptr) return quit();
      main->try_close(quit);
      return;
    }
    case PredefinedKind::About:
      return show_about(menu_handlers_.about, application_id_,
                        window != nullptr ? window->widget() : nullptr);
    case PredefinedKind::Separator:
    case PredefinedKind::HideOthers:
    case PredefinedKind::Services:
      return;
  }
}

void GtkPlatform::set_app_menu(const MenuDescription& menu, MenuHandlers handlers) {
  KQ_MAIN_THREAD_ONLY();
  if (!app_) start_application();
  menu_handlers_ = std::move(handlers);
  menu_model_ = build_menu(menu.items, *this);
  // Accelerators are shortcuts of the windows that act in the bubble phase, once the focused web
  // view has had the key and left it unhandled, so the page sees every key first. The menu
  // replaced, its shortcuts go with it.
  menu_shortcuts_ = collect_shortcuts(menu.items, *this);
  install_shortcuts();
  for (GtkWindowImpl* w : windows_) w->set_menu_model(menu_model());
}

std::string GtkPlatform::check_action(const MenuItemDescription& item) {
  auto [entry, added] = check_actions_.try_emplace(
      item.id, app_action(std::string(kCheckActionStem) + std::to_string(check_actions_.size())));
  const char* name = entry->second.c_str() + kAppPrefix.size();
  if (added) {
    const auto action = GObjectPtr<GSimpleAction>::adopt(
        g_simple_action_new_stateful(name, nullptr, g_variant_new_boolean(item.checked)));
    g_object_set_data_full(G_OBJECT(action.get()), data_key::kItem, g_strdup(item.id.c_str()),
                           g_free);
    g_signal_connect(
        action.get(), "activate", G_CALLBACK(+[](GSimpleAction* act, GVariant*, gpointer self) {
          // The tick is the menu model's: the click toggles the item there, whose menu then
          // comes back here with the new state.
          auto* platform = static_cast<GtkPlatform*>(self);
          if (platform->menu_handlers_.on_item)
            platform->menu_handlers_.on_item(
                static_cast<const char*>(g_object_get_data(G_OBJECT(act), data_key::kItem)));
        }),
        this);
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action.get()));
  } else {
    g_action_group_change_action_state(actions(), name, g_variant_new_boolean(item.checked));
  }
  return entry->second;
}

void GtkPlatform::popup_menu(const std::string& window_label, const MenuDescription& menu,
                             std::optional<std::pair<double, double>> logical_position) {
  KQ_MAIN_THREAD_ONLY();
  GtkWindowImpl* window = nullptr;
  for (GtkWindowImpl* w : windows_)
    if (w->label() == window_label) window = w;
  if (window == nullptr || window->widget() == nullptr) return;

  GtkWidget* content = window->content_area();
  if (content == nullptr) content = GTK_WIDGET(window->widget());
  const auto at = logical_position ? logical_position : pointer_in(window->widget(), content);
  const auto model = build_menu(menu.items, *this);
  popup_at(content, G_MENU_MODEL(model.get()), at);
}

// --- Web views' schemes, content rules and permission answers -----------------------------------

void GtkPlatform::ensure_scheme(const std::string& scheme) {
  if (std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end()) return;
  schemes_.push_back(scheme);
  WebKitWebContext* context = web_context();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve_scheme_request, nullptr,
                                         nullptr);
}

void GtkPlatform::add_content_rules(WebKitUserContentManager* manager, const std::string& rules) {
  const std::string identifier = rule_list_identifier("frames", rules);
  RuleList& list = rule_lists_[identifier];
  if (list.filter) return webkit_user_content_manager_add_filter(manager, list.filter.get());
  if (list.failed) return;
  list.waiting.push_back(GObjectPtr<WebKitUserContentManager>::ref(manager));
  if (list.waiting.size() > 1) return;
  list.rules = rules;
  if (!rule_store_) {
    const GCharPtr path(
        g_build_filename(webkit_folder(g_get_user_cache_dir()).c_str(), "content-rules", nullptr));
    rule_store_ = GObjectPtr<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(path.get()));
  }
  // Loading a list compiled by an earlier run takes a few milliseconds; compiling it takes longer
  // and happens once per list (its identifier names its text).
  struct Pending {
    GtkPlatform* platform;
    std::string identifier;
  };
  webkit_user_content_filter_store_load(
      rule_store_.get(), identifier.c_str(), nullptr,
      +[](GObject* store, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        WebKitUserContentFilter* loaded = webkit_user_content_filter_store_load_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
        if (loaded != nullptr)
          return pending->platform->rule_list_ready(pending->identifier, loaded);
        startup_step("content rules to compile");
        const std::string& text = pending->platform->rule_lists_[pending->identifier].rules;
        const GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
        Pending* again = pending.release();
        webkit_user_content_filter_store_save(
            WEBKIT_USER_CONTENT_FILTER_STORE(store), again->identifier.c_str(), bytes.get(),
            nullptr,
            +[](GObject* store_again, GAsyncResult* saved, gpointer data_again) {
              std::unique_ptr<Pending> compiled(static_cast<Pending*>(data_again));
              GError* error = nullptr;
              WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                  WEBKIT_USER_CONTENT_FILTER_STORE(store_again), saved, &error);
              if (filter == nullptr) {
                const GErrorPtr owned(error);
                std::fprintf(stderr, "content rules not compiled: %s\n",
                             error != nullptr ? error->message : "unknown error");
              }
              compiled->platform->rule_list_ready(compiled->identifier, filter);
            },
            again);
      },
      new Pending{this, identifier});
}

void GtkPlatform::rule_list_ready(const std::string& identifier, WebKitUserContentFilter* filter) {
  startup_step("content rules ready");
  RuleList& list = rule_lists_[identifier];
  list.filter.reset(filter);
  list.failed = filter == nullptr;
  list.rules.clear();
  for (const auto& manager : std::exchange(list.waiting, {})) {
    if (filter != nullptr) webkit_user_content_manager_add_filter(manager.get(), filter);
  }
}

const std::shared_ptr<PermissionAnswers>& GtkPlatform::permission_answers(bool incognito) {
  KQ_MAIN_THREAD_ONLY();
  return permission_answers_.get(incognito, [this] {
    // The folder was made at start-up (prepare_data_folders), readable by the user alone.
    const GCharPtr file(g_build_filename(program_folder(g_get_user_data_dir()).c_str(),
                                         "permissions.json", nullptr));
    return std::filesystem::path(file.get());
  });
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
