// The GTK application: the event loop, posting to the main thread, monitors and the menu bar.
#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/fatal.hpp"
#include "native/gtk/gtk_backend.hpp"

namespace kq::native::gtk {

namespace {

struct PredefinedAction {
  PredefinedKind kind;
  const char* name;  // action name in the windows' "app" group
};

// Predefined kinds that have a Linux counterpart. Services and Hide Others do not: they are left
// out of rendered menus.
constexpr PredefinedAction kPredefinedActions[] = {
    {PredefinedKind::Copy, "copy"},
    {PredefinedKind::Cut, "cut"},
    {PredefinedKind::Paste, "paste"},
    {PredefinedKind::SelectAll, "select-all"},
    {PredefinedKind::Undo, "undo"},
    {PredefinedKind::Redo, "redo"},
    {PredefinedKind::Minimize, "minimize"},
    {PredefinedKind::Maximize, "zoom"},
    {PredefinedKind::Fullscreen, "fullscreen"},
    {PredefinedKind::Hide, "hide"},
    {PredefinedKind::ShowAll, "show-all"},
    {PredefinedKind::CloseWindow, "close-window"},
    {PredefinedKind::Quit, "quit"},
    {PredefinedKind::About, "about"},
    {PredefinedKind::BringAllToFront, "bring-all-to-front"},
};

const PredefinedAction* action_of(PredefinedKind kind) {
  for (const auto& a : kPredefinedActions)
    if (a.kind == kind) return &a;
  return nullptr;
}

Monitor monitor_info(GdkMonitor* monitor) {
  Monitor m;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  m.scale_factor = scale;
  if (const char* connector = gdk_monitor_get_connector(monitor))
    m.name = connector;
  else if (const char* model = gdk_monitor_get_model(monitor))
    m.name = model;
  m.position = {geometry.x * scale, geometry.y * scale};
  m.size = {static_cast<std::uint32_t>(geometry.width * scale),
            static_cast<std::uint32_t>(geometry.height * scale)};
  GdkRectangle work = geometry;
  if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &work);
  m.work_area = {{work.x * scale, work.y * scale},
                 {static_cast<std::uint32_t>(work.width * scale),
                  static_cast<std::uint32_t>(work.height * scale)}};
  return m;
}

// A label as GTK's menus show it: they read "_" as a mnemonic mark, so it is doubled to be shown.
std::string menu_label(const std::string& label) {
  std::string out;
  for (char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

}  // namespace

// Items between separators become sections, as GMenu draws separators between sections.
GMenu* build_menu(const std::vector<MenuItemSpec>& items, GtkPlatform& platform) {
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const MenuItemSpec& item : items) {
    if (item.kind == MenuItemSpec::Kind::Predefined) {
      if (item.predefined == PredefinedKind::Separator) {
        flush();
        continue;
      }
      const PredefinedAction* action = action_of(*item.predefined);
      if (action == nullptr) continue;  // no Linux counterpart
      GMenuItem* entry = g_menu_item_new(menu_label(item.label).c_str(), nullptr);
      g_menu_item_set_action_and_target_value(entry, (std::string("app.") + action->name).c_str(),
                                              nullptr);
      if (item.accelerator)
        g_menu_item_set_attribute(entry, "accel", "s", gtk_accelerator(*item.accelerator).c_str());
      g_menu_append_item(section, entry);
      g_object_unref(entry);
    } else if (item.kind == MenuItemSpec::Kind::Submenu) {
      GMenu* sub = build_menu(item.children, platform);
      g_menu_append_submenu(section, menu_label(item.label).c_str(), G_MENU_MODEL(sub));
      g_object_unref(sub);
    } else {
      GMenuItem* entry = g_menu_item_new(menu_label(item.label).c_str(), nullptr);
      if (item.kind == MenuItemSpec::Kind::Check) {
        // Stateful, so the tick is drawn; a disabled Check item still shows its state.
        const std::string action = platform.check_action(item);
        if (item.enabled) g_menu_item_set_detailed_action(entry, action.c_str());
      } else if (item.enabled) {
        g_menu_item_set_action_and_target_value(entry, "app.menu-item",
                                                g_variant_new_string(item.id.c_str()));
      }
      if (item.accelerator)
        g_menu_item_set_attribute(entry, "accel", "s", gtk_accelerator(*item.accelerator).c_str());
      if (item.icon_name) {
        GIcon* icon = g_themed_icon_new(item.icon_name->c_str());
        g_menu_item_set_icon(entry, icon);
        g_object_unref(icon);
      }
      g_menu_append_item(section, entry);
      g_object_unref(entry);
    }
  }
  flush();
  g_object_unref(section);
  return menu;
}

namespace {

// The shortcut of every item with an accelerator that can act, for the windows' shortcut
// controllers.
void collect_shortcuts(GListStore* store, const std::vector<MenuItemSpec>& items,
                       GtkPlatform& platform) {
  for (const MenuItemSpec& item : items) {
    if (item.kind == MenuItemSpec::Kind::Submenu) {
      collect_shortcuts(store, item.children, platform);
      continue;
    }
    if (!item.accelerator) continue;
    GtkShortcutAction* action = nullptr;
    GVariant* arguments = nullptr;
    if (item.kind == MenuItemSpec::Kind::Predefined) {
      if (const PredefinedAction* a = action_of(*item.predefined))
        action = gtk_named_action_new((std::string("app.") + a->name).c_str());
    } else if (!item.enabled) {
      continue;
    } else if (item.kind == MenuItemSpec::Kind::Check) {
      action = gtk_named_action_new(platform.check_action(item).c_str());
    } else {
      action = gtk_named_action_new("app.menu-item");
      arguments = g_variant_new_string(item.id.c_str());
    }
    if (action == nullptr) continue;
    GtkShortcutTrigger* trigger =
        gtk_shortcut_trigger_parse_string(gtk_accelerator(*item.accelerator).c_str());
    if (trigger == nullptr) {
      g_object_unref(action);
      if (arguments != nullptr) g_variant_unref(g_variant_ref_sink(arguments));
      continue;
    }
    GtkShortcut* shortcut = gtk_shortcut_new(trigger, action);
    if (arguments != nullptr) gtk_shortcut_set_arguments(shortcut, arguments);
    g_list_store_append(store, shortcut);
    g_object_unref(shortcut);
  }
}

}  // namespace

std::string gtk_accelerator(const Accelerator& a) {
  std::string out;
  if (a.primary || a.control) out += "<Control>";
  if (a.alt) out += "<Alt>";
  if (a.shift) out += "<Shift>";
  if (a.super) out += "<Super>";
  return out + a.key;
}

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
}

GtkPlatform::~GtkPlatform() {
  if (session_ != nullptr) g_object_unref(session_);
  if (shortcuts_ != nullptr) g_object_unref(shortcuts_);
  if (actions_ != nullptr) g_object_unref(actions_);
  if (menu_model_ != nullptr) g_object_unref(menu_model_);
  if (app_ != nullptr) g_object_unref(app_);
}

int GtkPlatform::run(std::function<void()> on_ready) {
  main_thread_ = std::this_thread::get_id();
  on_ready_ = std::move(on_ready);
  if (app_ == nullptr) start_application();
  g_signal_connect(app_, "activate", G_CALLBACK(&GtkPlatform::on_activate), this);
  // The application lives until `exit`, not until its last window closes. Only the first
  // instance starts up: a second launch hands its activation to it and ends.
  g_signal_connect(app_, "startup",
                   G_CALLBACK(+[](GApplication* app, gpointer) { g_application_hold(app); }),
                   nullptr);
  // Arguments have no effect: GLib sees none.
  g_application_run(G_APPLICATION(app_), 0, nullptr);
  // Work still queued, and work posted from now on, is dropped: whoever waits for it stops.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(post_mutex_);
    loop_ended_ = true;
    dropped.swap(posted_);
  }
  return exit_code_;
}

void GtkPlatform::on_activate(GtkApplication*, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  if (auto ready = std::exchange(platform->on_ready_, nullptr)) return ready();
  // Launched again: the running program shows its window instead of a second one opening.
  if (GtkWindowImpl* window = platform->active_window()) window->present();
}

void GtkPlatform::exit(int code) {
  exit_code_ = code;
  if (app_ != nullptr) g_application_quit(G_APPLICATION(app_));
}

bool GtkPlatform::is_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

void GtkPlatform::post(std::function<void()> work) {
  bool schedule = false;
  {
    std::lock_guard lock(post_mutex_);
    if (loop_ended_) return;  // `work` is dropped when this returns
    posted_.push_back(std::move(work));
    schedule = !std::exchange(drain_scheduled_, true);
  }
  if (schedule) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          static_cast<GtkPlatform*>(self)->drain_posted();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

void GtkPlatform::drain_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(post_mutex_);
    batch.swap(posted_);
    drain_scheduled_ = false;
  }
  for (auto& work : batch) work();
}

std::vector<Monitor> GtkPlatform::monitors() const {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  GListModel* list = gdk_display_get_monitors(display);
  const guint n = g_list_model_get_n_items(list);
  for (guint i = 0; i < n; ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(list, i));
    out.push_back(monitor_info(monitor));
    g_object_unref(monitor);
  }
  return out;
}

std::optional<Monitor> GtkPlatform::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  if (GDK_IS_X11_DISPLAY(display)) {
    if (GdkMonitor* m = gdk_x11_display_get_primary_monitor(display)) return monitor_info(m);
  }
  // Other display servers name no primary monitor: take the first.
  auto all = monitors();
  if (all.empty()) return std::nullopt;
  return all.front();
}

bool GtkPlatform::has_screen_positions() const {
  return on_x11_;
}

std::optional<std::pair<double, double>> GtkPlatform::cursor_position() const {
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

std::shared_ptr<Window> GtkPlatform::create_window(const WindowSpec& desc, WindowEvents events) {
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

void GtkPlatform::install_actions() {
  // The menus' actions live in a group of the windows' own, under the usual "app" prefix, not
  // in the application: an application's actions are exported on the session bus, where any
  // process of the user could run them. The application exports nothing but activation.
  actions_ = g_simple_action_group_new();
  for (const auto& a : kPredefinedActions) {
    GSimpleAction* action = g_simple_action_new(a.name, nullptr);
    g_object_set_data(G_OBJECT(action), "kq-kind", GINT_TO_POINTER(static_cast<int>(a.kind) + 1));
    g_signal_connect(
        action, "activate", G_CALLBACK(+[](GSimpleAction* act, GVariant*, gpointer self) {
          const int kind = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(act), "kq-kind"));
          static_cast<GtkPlatform*>(self)->run_predefined(static_cast<PredefinedKind>(kind - 1));
        }),
        this);
    g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(action));
    g_object_unref(action);
  }
  GSimpleAction* item = g_simple_action_new("menu-item", G_VARIANT_TYPE_STRING);
  g_signal_connect(item, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer self) {
                     auto* platform = static_cast<GtkPlatform*>(self);
                     if (platform->menu_handlers_.on_item)
                       platform->menu_handlers_.on_item(g_variant_get_string(id, nullptr));
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(item));
  g_object_unref(item);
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
    case PredefinedKind::About: {
      const AboutInfo& about = menu_handlers_.about;
      GtkWidget* dialog = gtk_about_dialog_new();
      gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), about.name.c_str());
      gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), about.version.c_str());
      if (about.copyright)
        gtk_about_dialog_set_copyright(GTK_ABOUT_DIALOG(dialog), about.copyright->c_str());
      gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(dialog), application_id_.c_str());
      if (window != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), window->widget());
      gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
      // Close Window's key closes the dialog while it is the window with the keyboard.
      if (const auto close =
              predefined_item(PredefinedKind::CloseWindow, "", kThisOs).accelerator) {
        GtkEventController* keys = gtk_shortcut_controller_new();
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(gtk_accelerator(*close).c_str()),
                             gtk_named_action_new("window.close")));
        gtk_widget_add_controller(dialog, keys);
      }
      gtk_window_present(GTK_WINDOW(dialog));
      return;
    }
    case PredefinedKind::Separator:
    case PredefinedKind::HideOthers:
    case PredefinedKind::Services:
      return;
  }
}

void GtkPlatform::start_application() {
  // The window's class and the desktop entry are named by the application id.
  g_set_prgname(application_id_.c_str());
  if (!gtk_init_check())
    config::fatal("error while running orvane application", "cannot open display");
  if (GdkDisplay* display = gdk_display_get_default();
      display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    on_x11_ = true;
    gdk_x11_display_set_program_class(display, application_id_.c_str());
  } else {
    on_wayland_ = display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
  }
  app_ = gtk_application_new(application_id_.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  install_actions();
  // Text fields are spell-checked in the locale's languages, as "en_US" and "en", without
  // encodings, modifiers or "C".
  std::vector<const char*> languages;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    if (std::strpbrk(*name, ".@") == nullptr && std::strcmp(*name, "C") != 0)
      languages.push_back(*name);
  }
  languages.push_back(nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_spell_checking_languages(context, languages.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void GtkPlatform::set_app_menu(const MenuSpec& menu, MenuHandlers handlers) {
  if (app_ == nullptr) start_application();
  menu_handlers_ = std::move(handlers);
  GMenu* bar = build_menu(menu.items, *this);
  if (menu_model_ != nullptr) g_object_unref(menu_model_);
  menu_model_ = G_MENU_MODEL(bar);
  // Accelerators are shortcuts of the windows that act in the bubble phase, once the focused web
  // view has had the key and left it unhandled, so the page sees every key first. The menu
  // replaced, its shortcuts go with it.
  g_list_store_remove_all(shortcuts());
  collect_shortcuts(shortcuts(), menu.items, *this);
  for (GtkWindowImpl* w : windows_) w->set_menu_model(menu_model_);
}

bool GtkPlatform::activate_predefined(PredefinedKind kind) {
  const PredefinedAction* action = action_of(kind);
  if (action == nullptr || app_ == nullptr) return false;
  g_action_group_activate_action(G_ACTION_GROUP(actions_), action->name, nullptr);
  return true;
}

void GtkPlatform::activate_menu_item(const std::string& id) {
  if (app_ == nullptr) return;
  if (auto check = check_actions_.find(id); check != check_actions_.end()) {
    g_action_group_activate_action(G_ACTION_GROUP(actions_), check->second.c_str() + 4, nullptr);
    return;
  }
  g_action_group_activate_action(G_ACTION_GROUP(actions_), "menu-item",
                                 g_variant_new_string(id.c_str()));
}

std::string GtkPlatform::check_action(const MenuItemSpec& item) {
  auto [entry, added] = check_actions_.try_emplace(
      item.id, "app.menu-check-" + std::to_string(check_actions_.size()));
  const char* name = entry->second.c_str() + 4;  // without "app."
  if (added) {
    GSimpleAction* action =
        g_simple_action_new_stateful(name, nullptr, g_variant_new_boolean(item.checked));
    g_object_set_data_full(G_OBJECT(action), "kq-item", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(
        action, "activate", G_CALLBACK(+[](GSimpleAction* act, GVariant*, gpointer self) {
          GVariant* state = g_action_get_state(G_ACTION(act));
          g_simple_action_set_state(act, g_variant_new_boolean(!g_variant_get_boolean(state)));
          g_variant_unref(state);
          auto* platform = static_cast<GtkPlatform*>(self);
          if (platform->menu_handlers_.on_item)
            platform->menu_handlers_.on_item(
                static_cast<const char*>(g_object_get_data(G_OBJECT(act), "kq-item")));
        }),
        this);
    g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(action));
    g_object_unref(action);
  } else {
    g_action_group_change_action_state(G_ACTION_GROUP(actions_), name,
                                       g_variant_new_boolean(item.checked));
  }
  return entry->second;
}

namespace {

// One line an item, indented by depth; a ticked item ends in " (checked)", an unticked Check item
// in " (unchecked)".
void describe_model(GMenuModel* model, GActionGroup* actions, int depth, bool first_section,
                    std::string& out) {
  const int n = g_menu_model_get_n_items(model);
  for (int i = 0; i < n; ++i) {
    char* label = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      if (!(first_section && i == 0))
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "--\n";
      describe_model(section, actions, depth, true, out);
      g_object_unref(section);
    } else if (GMenuModel* sub = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
      out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (label ? label : "") + "\n";
      describe_model(sub, actions, depth + 1, true, out);
      g_object_unref(sub);
    } else {
      char* accel = nullptr;
      g_menu_model_get_item_attribute(model, i, "accel", "s", &accel);
      out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (label ? label : "");
      if (accel != nullptr) out += std::string(" [") + accel + "]";
      char* action = nullptr;
      g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
      if (action != nullptr && g_str_has_prefix(action, "app.") && actions != nullptr) {
        if (GVariant* state = g_action_group_get_action_state(actions, action + 4)) {
          if (g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN))
            out += g_variant_get_boolean(state) ? " (checked)" : " (unchecked)";
          g_variant_unref(state);
        }
      }
      out += "\n";
      g_free(action);
      g_free(accel);
    }
    g_free(label);
  }
}

}  // namespace

std::string GtkPlatform::describe_app_menu() const {
  std::string out;
  if (menu_model_ != nullptr)
    describe_model(menu_model_, actions_ ? G_ACTION_GROUP(actions_) : nullptr, 0, true, out);
  return out;
}

GListStore* GtkPlatform::shortcuts() {
  if (shortcuts_ == nullptr) shortcuts_ = g_list_store_new(GTK_TYPE_SHORTCUT);
  return shortcuts_;
}

WebKitNetworkSession* GtkPlatform::network_session() {
  if (session_ != nullptr) return session_;
  auto folder = [this](const char* base) {
    char* path = g_build_filename(base, application_id_.c_str(), "webkit", nullptr);
    std::string out = path;
    g_free(path);
    return out;
  };
  const std::string data = folder(g_get_user_data_dir());
  const std::string cache = folder(g_get_user_cache_dir());
  session_ = webkit_network_session_new(data.c_str(), cache.c_str());
  // Cookies too are kept, in WebKit's SQLite cookie storage.
  g_mkdir_with_parents(data.c_str(), 0700);
  char* cookies = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_),
                                               cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookies);
  return session_;
}

void GtkPlatform::ensure_scheme(const std::string& scheme) {
  if (std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end()) return;
  schemes_.push_back(scheme);
  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer) {
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        auto* webview =
            view != nullptr
                ? static_cast<GtkWebviewImpl*>(g_object_get_data(G_OBJECT(view), "kq-webview"))
                : nullptr;
        const std::string name = webkit_uri_scheme_request_get_scheme(request);
        const SchemeHandler* handler = nullptr;
        if (webview != nullptr) {
          auto it = webview->desc().schemes.find(name);
          if (it != webview->desc().schemes.end()) handler = &it->second;
        }
        if (handler == nullptr || !*handler) {
          GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler");
          webkit_uri_scheme_request_finish_error(request, error);
          g_error_free(error);
          return;
        }
        dispatch_scheme_request(*webview, request, *handler);
      },
      nullptr, nullptr);
}

}  // namespace kq::native::gtk

namespace kq::native {

std::unique_ptr<Platform> make_platform(const std::string& application_id) {
  return std::make_unique<gtk::GtkPlatform>(application_id);
}

}  // namespace kq::native
