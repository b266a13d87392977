#include "native/default_menu.hpp"

namespace kq::native {

namespace {

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

MenuItemDescription submenu(std::string id, std::string title,
                            std::vector<MenuItemDescription> items) {
  MenuItemDescription m;
  m.kind = MenuItemDescription::Kind::Submenu;
  m.id = std::move(id);
  m.label = std::move(title);
  m.children = std::move(items);
  return m;
}

}  // namespace

MenuDescription default_menu(std::string_view app_name, Os os) {
  using K = PredefinedKind;
  const std::string_view name = trim(app_name);
  auto item = [&](K kind) { return predefined_item(kind, name, os); };

  MenuDescription menu;
  menu.id = next_menu_id();
  menu.items.push_back(
      submenu(next_menu_id(), std::string(app_name),
              {item(K::About), item(K::Separator), item(K::Services), item(K::Separator),
               item(K::Hide), item(K::HideOthers), item(K::Separator), item(K::Quit)}));
  MenuItemDescription close = item(K::CloseWindow);
  menu.items.push_back(submenu(next_menu_id(), "File", {close}));
  menu.items.push_back(submenu(next_menu_id(), "Edit",
                               {item(K::Undo), item(K::Redo), item(K::Separator), item(K::Cut),
                                item(K::Copy), item(K::Paste), item(K::SelectAll)}));
  menu.items.push_back(submenu(next_menu_id(), "View", {item(K::Fullscreen)}));
  menu.items.push_back(
      submenu(std::string(kWindowMenuId), "Window",
              {item(K::Minimize), item(K::Maximize), item(K::Separator), item(K::CloseWindow)}));
  // Empty: macOS fills it with its search field. Pages read the same menu everywhere; the Linux
  // menu bar leaves an empty submenu out.
  menu.items.push_back(submenu(std::string(kHelpMenuId), "Help", {}));
  return menu;
}

}  // namespace kq::native
