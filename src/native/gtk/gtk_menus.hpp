// Menu models and accelerators.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "native/menu_items.hpp"

namespace kq::native::gtk {

class GtkPlatform;

// The GMenu of a menu description: items between separators become sections; predefined items
// activate their "app." action, other items "app.menu-item" with their id.
GMenu* build_menu(const std::vector<MenuItemSpec>& items, GtkPlatform& platform);

// Converts an accelerator into GTK's accelerator syntax ("<Control><Shift>z", "F11").
std::string gtk_accelerator(const Accelerator& accelerator);

}  // namespace kq::native::gtk
