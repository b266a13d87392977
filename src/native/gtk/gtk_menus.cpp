// Menus: the menu model, its actions and accelerators, the predefined items, and context menus.
#include <cmath>

#include "native/gtk/gtk_menus.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_webview.hpp"
#include "native/gtk/gtk_window.hpp"
#include "native/main_thread.hpp"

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

// A label as GTK's menus show it: they read "_" as a mnemonic mark, so it is doubled to be shown.
std::string menu_label(const std::string& label) {
  std::string out;
  for (char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// The pointer's position relative to `target`, if the pointer is over the window.
std::optional<std::pair<double, double>> pointer_in(GtkWindow* window, GtkWidget* target) {
  Surface* surface = surface_of(window);
  if (surface == nullptr) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display_of(surface));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
#if KQ_GTK4
  double sx = 0, sy = 0;
  if (!gdk_surface_get_device_position(surface, pointer, &sx, &sy, nullptr)) return std::nullopt;
  double tx = 0, ty = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
  return translate(GTK_WIDGET(window), target, sx - tx, sy - ty);
#else
  int sx = 0, sy = 0;
  gdk_window_get_device_position(surface, pointer, &sx, &sy, nullptr);
  return translate(GTK_WIDGET(window), target, sx, sy);
#endif
}

}  // namespace

const char* predefined_action(PredefinedKind kind) {
  for (const auto& a : kPredefinedActions)
    if (a.kind == kind) return a.name;
  return nullptr;
}

// Items between separators become sections, as GMenu draws separators between sections.
GObjectPtr<GMenu> build_menu(const std::vector<MenuItemDescription>& items, GtkPlatform& platform) {
  auto menu = GObjectPtr<GMenu>::adopt(g_menu_new());
  auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    section = GObjectPtr<GMenu>::adopt(g_menu_new());
  };
  for (const MenuItemDescription& item : items) {
    if (item.kind == MenuItemDescription::Kind::Submenu) {
      const auto sub = build_menu(item.children, platform);
      // A submenu with nothing to show (the default menu's Help, which only macOS fills) would
      // open an empty box: it is left out, and drawn once it has items.
      if (g_menu_model_get_n_items(G_MENU_MODEL(sub.get())) == 0) continue;
      g_menu_append_submenu(section.get(), menu_label(item.label).c_str(), G_MENU_MODEL(sub.get()));
      continue;
    }
    if (item.kind == MenuItemDescription::Kind::Predefined &&
        item.predefined == PredefinedKind::Separator) {
      flush();
      continue;
    }
    const char* predefined = item.kind == MenuItemDescription::Kind::Predefined
                                 ? predefined_action(*item.predefined)
                                 : nullptr;
    if (item.kind == MenuItemDescription::Kind::Predefined && predefined == nullptr)
      continue;  // no Linux counterpart
    const auto entry =
        GObjectPtr<GMenuItem>::adopt(g_menu_item_new(menu_label(item.label).c_str(), nullptr));
    if (predefined != nullptr) {
      g_menu_item_set_action_and_target_value(entry.get(), app_action(predefined).c_str(), nullptr);
    } else if (item.kind == MenuItemDescription::Kind::Check) {
      // Stateful, so the tick is drawn; a disabled Check item still shows its state.
      const std::string action = platform.check_action(item);
      if (item.enabled) g_menu_item_set_detailed_action(entry.get(), action.c_str());
    } else if (item.enabled) {
      g_menu_item_set_action_and_target_value(entry.get(), app_action(kMenuItemAction).c_str(),
                                              g_variant_new_string(item.id.c_str()));
    }
    if (item.accelerator)
      g_menu_item_set_attribute(entry.get(), "accel", "s",
                                gtk_accelerator(*item.accelerator).c_str());
    if (predefined == nullptr && item.icon_name) {
      const auto icon = GObjectPtr<GIcon>::adopt(g_themed_icon_new(item.icon_name->c_str()));
      g_menu_item_set_icon(entry.get(), icon.get());
    }
    g_menu_append_item(section.get(), entry.get());
  }
  flush();
  return menu;
}

namespace {

void collect_into(std::vector<MenuShortcut>& out, const std::vector<MenuItemDescription>& items,
                  GtkPlatform& platform) {
  for (const MenuItemDescription& item : items) {
    if (item.kind == MenuItemDescription::Kind::Submenu) {
      collect_into(out, item.children, platform);
      continue;
    }
    if (!item.accelerator) continue;
    MenuShortcut shortcut{gtk_accelerator(*item.accelerator), {}, {}};
    if (item.kind == MenuItemDescription::Kind::Predefined) {
      const char* name = predefined_action(*item.predefined);
      if (name == nullptr) continue;
      shortcut.action = app_action(name);
    } else if (!item.enabled) {
      continue;
    } else if (item.kind == MenuItemDescription::Kind::Check) {
      shortcut.action = platform.check_action(item);
    } else {
      shortcut.action = app_action(kMenuItemAction);
      shortcut.id = item.id;
    }
    out.push_back(std::move(shortcut));
  }
}

}  // namespace

std::vector<MenuShortcut> collect_shortcuts(const std::vector<MenuItemDescription>& items,
                                            GtkPlatform& platform) {
  std::vector<MenuShortcut> out;
  collect_into(out, items, platform);
  return out;
}

bool key_matches(guint keyval, GdkModifierType state, const std::string& trigger) {
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(trigger.c_str(), &key, &mods);
  if (key == 0) return false;
  const auto mask = gtk_accelerator_get_default_mod_mask();
  return gdk_keyval_to_lower(keyval) == gdk_keyval_to_lower(key) && (state & mask) == (mods & mask);
}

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

std::string gtk_accelerator(const Accelerator& a) {
  std::string out;
  if (a.primary || a.control) out += "<Control>";
  if (a.alt) out += "<Alt>";
  if (a.shift) out += "<Shift>";
  if (a.super) out += "<Super>";
  return out + a.key;
}

void GtkPlatform::install_actions() {
  // The menus' actions live in a group of the windows' own, under the usual "app" prefix, not
  // in the application: an application's actions are exported on the session bus, where any
  // process of the user could run them. The application exports nothing but activation.
  actions_ = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  for (const auto& a : kPredefinedActions) {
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
    case PredefinedKind::About: {
      const AboutInfo& about = menu_handlers_.about;
      GtkWidget* dialog = gtk_about_dialog_new();
      gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), about.name.c_str());
      gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), about.version.c_str());
      if (about.copyright)
        gtk_about_dialog_set_copyright(GTK_ABOUT_DIALOG(dialog), about.copyright->c_str());
      // The installed icon where the icon theme has it, the packed one anywhere else.
      GtkIconTheme* theme = icon_theme_for(dialog);
      if (about.icon && !gtk_icon_theme_has_icon(theme, application_id_.c_str())) {
        const config::RgbaImageView& icon = *about.icon;
        const GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
#if KQ_GTK4
        const auto texture = GObjectPtr<GdkTexture>::adopt(gdk_memory_texture_new(
            static_cast<int>(icon.width), static_cast<int>(icon.height), GDK_MEMORY_R8G8B8A8,
            bytes.get(), static_cast<gsize>(icon.width) * 4));
        gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), GDK_PAINTABLE(texture.get()));
#else
        const auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
            bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
            static_cast<int>(icon.height), static_cast<int>(icon.width) * 4));
        gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), pixbuf.get());
#endif
      } else {
        gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(dialog), application_id_.c_str());
      }
      if (window != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), window->widget());
      gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
      // Close Window's key closes the dialog while it is the window with the keyboard.
      if (const auto close =
              predefined_item(PredefinedKind::CloseWindow, "", kThisOs).accelerator) {
#if KQ_GTK4
        GtkEventController* keys = gtk_shortcut_controller_new();
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(gtk_accelerator(*close).c_str()),
                             gtk_named_action_new(kWindowCloseAction)));
        gtk_widget_add_controller(dialog, keys);
#else
        g_object_set_data_full(G_OBJECT(dialog), "kq-close-key",
                               g_strdup(gtk_accelerator(*close).c_str()), g_free);
        g_signal_connect(
            dialog, "key-press-event",
            G_CALLBACK(+[](GtkWidget* d, GdkEventKey* event, gpointer) -> gboolean {
              const auto* key =
                  static_cast<const char*>(g_object_get_data(G_OBJECT(d), "kq-close-key"));
              if (!key_matches(event->keyval, static_cast<GdkModifierType>(event->state), key))
                return FALSE;
              gtk_window_close(GTK_WINDOW(d));
              return TRUE;
            }),
            nullptr);
#endif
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

void GtkPlatform::set_app_menu(const MenuDescription& menu, MenuHandlers handlers) {
  KQ_MAIN_THREAD_ONLY();
  if (!app_) start_application();
  menu_handlers_ = std::move(handlers);
  menu_model_ = build_menu(menu.items, *this);
  // Accelerators are shortcuts of the windows that act in the bubble phase, once the focused web
  // view has had the key and left it unhandled, so the page sees every key first. The menu
  // replaced, its shortcuts go with it.
  menu_shortcuts_ = collect_shortcuts(menu.items, *this);
#if KQ_GTK4
  g_list_store_remove_all(shortcuts());
  for (const MenuShortcut& s : menu_shortcuts_) {
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(s.trigger.c_str());
    if (trigger == nullptr) continue;
    // The shortcut takes over the trigger and the action.
    const auto shortcut = GObjectPtr<GtkShortcut>::adopt(
        gtk_shortcut_new(trigger, gtk_named_action_new(s.action.c_str())));
    if (s.id) gtk_shortcut_set_arguments(shortcut.get(), g_variant_new_string(s.id->c_str()));
    g_list_store_append(shortcuts(), shortcut.get());
  }
#endif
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
          const GVariantPtr state(g_action_get_state(G_ACTION(act)));
          g_simple_action_set_state(act,
                                    g_variant_new_boolean(!g_variant_get_boolean(state.get())));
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

#if KQ_GTK4
GListStore* GtkPlatform::shortcuts() {
  if (!shortcuts_) shortcuts_ = GObjectPtr<GListStore>::adopt(g_list_store_new(GTK_TYPE_SHORTCUT));
  return shortcuts_.get();
}
#endif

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
#if KQ_GTK4
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_widget_set_parent(popover, content);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  if (at) {
    const GdkRectangle point{static_cast<int>(std::lround(at->first)),
                             static_cast<int>(std::lround(at->second)), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &point);
  }
  // The popover goes away once closed; unparenting waits for the item's action to run.
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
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
#else
  GtkWidget* popup = gtk_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_menu_attach_to_widget(GTK_MENU(popup), content, nullptr);
  // The menu goes away once closed; destroying it waits for the item's action to run.
  g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* self, gpointer) {
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer widget) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(widget));
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(self), g_object_unref);
                   }),
                   nullptr);
  // The rectangle is in the coordinates of the widget's GDK window, which a box shares with its
  // window.
  GtkAllocation box{};
  if (!gtk_widget_get_has_window(content)) gtk_widget_get_allocation(content, &box);
  const GdkRectangle point{box.x + (at ? static_cast<int>(std::lround(at->first)) : 0),
                           box.y + (at ? static_cast<int>(std::lround(at->second)) : 0), 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(content), &point,
                         GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
#endif
}

}  // namespace kq::native::gtk
