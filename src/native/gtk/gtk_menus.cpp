// Menus: the GMenu of a menu description, its accelerators, the predefined items and the About
// dialog. The platform's menu members (the actions, the application menu, context menus) are in
// gtk_platform.cpp.
#include "native/gtk/gtk_menus.hpp"
#include "native/gtk/gtk_platform.hpp"

namespace kq::native::gtk {

namespace {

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

}  // namespace

std::span<const PredefinedAction> predefined_actions() {
  return kPredefinedActions;
}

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

std::string gtk_accelerator(const Accelerator& a) {
  std::string out;
  if (a.primary || a.control) out += "<Control>";
  if (a.alt) out += "<Alt>";
  if (a.shift) out += "<Shift>";
  if (a.super) out += "<Super>";
  return out + a.key;
}

std::optional<std::pair<double, double>> pointer_in(GtkWindow* window, GtkWidget* target) {
  Surface* surface = surface_of(window);
  if (surface == nullptr) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display_of(surface));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  const auto at = pointer != nullptr ? device_position(surface, pointer) : std::nullopt;
  if (!at) return std::nullopt;
  const auto [x, y] = surface_offset(window);
  return translate(GTK_WIDGET(window), target, at->first - x, at->second - y);
}

void show_about(const AboutInfo& about, const std::string& application_id, GtkWindow* parent) {
  GtkWidget* dialog = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), about.name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), about.version.c_str());
  if (about.copyright)
    gtk_about_dialog_set_copyright(GTK_ABOUT_DIALOG(dialog), about.copyright->c_str());
  // The installed icon where the icon theme has it, the packed one anywhere else.
  GtkIconTheme* theme = icon_theme_for(dialog);
  if (about.icon && !gtk_icon_theme_has_icon(theme, application_id.c_str())) {
    set_about_logo(GTK_ABOUT_DIALOG(dialog), *about.icon);
  } else {
    gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(dialog), application_id.c_str());
  }
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Close Window's key closes the dialog while it is the window with the keyboard.
  if (const auto close = predefined_item(PredefinedKind::CloseWindow, "", kThisOs).accelerator)
    close_with_key(dialog, gtk_accelerator(*close));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kq::native::gtk
