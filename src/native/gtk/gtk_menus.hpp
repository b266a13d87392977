// Menu models, their actions' names and accelerators.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/default_icon.hpp"
#include "native/gtk/gtk_compat.hpp"
#include "native/gtk/gtk_object.hpp"
#include "native/menu_items.hpp"
#include "native/platform.hpp"

namespace kq::native::gtk {

class GtkPlatform;

// The menus' actions live in an action group every window holds under this name; menu models
// and shortcuts name them with its prefix ("app.copy").
inline constexpr char kAppGroup[] = "app";
inline constexpr std::string_view kAppPrefix = "app.";
// The action of items that are not predefined, with the item's id as its parameter.
inline constexpr char kMenuItemAction[] = "menu-item";
// Check items' actions are this stem numbered, one per item id.
inline constexpr std::string_view kCheckActionStem = "menu-check-";
// GTK's own action of a window that closes it.
inline constexpr char kWindowCloseAction[] = "window.close";

// The name of an action in the windows' "app" group as menus and shortcuts give it.
inline std::string app_action(std::string_view name) {
  return std::string(kAppPrefix).append(name);
}

// A predefined kind that has a Linux counterpart, and its action in the windows' "app" group.
struct PredefinedAction {
  PredefinedKind kind;
  const char* name;
};
// Every such kind (Services and Hide Others have none: they are left out of rendered menus).
std::span<const PredefinedAction> predefined_actions();

// The name in the "app" group of a predefined kind's action; null for kinds with no Linux
// counterpart.
const char* predefined_action(PredefinedKind kind);

// The GMenu of a menu description: items between separators become sections; predefined items
// activate their "app." action, other items "app.menu-item" with their id; a submenu with
// nothing to show is left out.
GObjectPtr<GMenu> build_menu(const std::vector<MenuItemDescription>& items, GtkPlatform& platform);

// Converts an accelerator into GTK's accelerator syntax ("<Control><Shift>z", "F11").
std::string gtk_accelerator(const Accelerator& accelerator);

// An accelerator of the application menu and the action it runs.
struct MenuShortcut {
  std::string trigger;            // in GTK's accelerator syntax
  std::string action;             // "app.<name>"
  std::optional<std::string> id;  // the item's id, the parameter of the "menu-item" action
};

// The shortcut of every item with an accelerator that can act.
std::vector<MenuShortcut> collect_shortcuts(const std::vector<MenuItemDescription>& items,
                                            GtkPlatform& platform);

// Whether a key press (its key and modifiers) is the accelerator `trigger`.
bool key_matches(guint keyval, GdkModifierType state, const std::string& trigger);

// The About dialog of the application, over `parent` if there is one.
void show_about(const AboutInfo& about, const std::string& application_id, GtkWindow* parent);

// The pointer's position relative to `target`, if the pointer is over the window.
std::optional<std::pair<double, double>> pointer_in(GtkWindow* window, GtkWidget* target);

// --- Written per toolkit (gtk_menus_gtk3.cpp, gtk_menus_gtk4.cpp) --------------------------------
// Opens `model` as a context menu in `content` at `at` (its top left when none); the menu goes
// away once closed.
void popup_at(GtkWidget* content, GMenuModel* model, std::optional<std::pair<double, double>> at);
// The About dialog's logo from the packed icon.
void set_about_logo(GtkAboutDialog* dialog, const config::RgbaImageView& icon);
// Makes the key `trigger` (GTK's accelerator syntax) close `dialog`.
void close_with_key(GtkWidget* dialog, const std::string& trigger);

}  // namespace kq::native::gtk
