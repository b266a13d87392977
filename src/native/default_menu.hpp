// The default application menu: application, File, Edit, View, Window and Help submenus of
// predefined items.
#pragma once

#include <string_view>

#include "native/menu_items.hpp"

namespace kq::native {

MenuDescription default_menu(std::string_view app_name, Os os);

}  // namespace kq::native
