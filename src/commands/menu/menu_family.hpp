// The menu family, "plugin:menu|<command>": pages build menus out of items, change them, show
// them as context menus, install them as the application menu and hear of clicks on a channel.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/command_table.hpp"
#include "commands/host.hpp"
#include "commands/menu/menu_model.hpp"

namespace kq::commands {

class MenuCall;

// Its commands run on the main thread (Thread::Main).
class MenuFamily final : public bridge::TableFamily<MenuCall> {
 public:
  static constexpr std::string_view kName = "menu";

  // `install_app_menu` makes a menu the application menu (the menu bar, with the submenus
  // "__orvane_window_menu__" and "__orvane_help_menu__" as the Window and Help menus); it runs
  // on the main thread.
  MenuFamily(Host& host, std::function<void(const native::MenuDescription&)> install_app_menu);

  std::string_view name() const override { return kName; }

  // Records the menu installed at start-up, so that the first `set_as_app_menu` hands it back.
  void adopt_app_menu(const native::MenuDescription& menu);
  // A click on an item that is not predefined (the application's MenuHandlers::on_item): a Check
  // item flips, then the item's id goes to the channel recorded for it.
  void on_menu_item_activated(const std::string& id);

 private:
  friend class MenuCall;

  const bridge::CommandTable<MenuCall>& table() const override;
  MenuCall make_call(bridge::Invocation& invocation) override;
  std::string app_name() const;

  // Re-installs the application menu when `changed` is part of it.
  void refresh_app_menu(const MenuNode* changed);
  void install(const std::shared_ptr<MenuNode>& menu);

  Host& host_;
  std::function<void(const native::MenuDescription&)> install_app_menu_;
  MenuChannels channels_;
  mutable std::mutex mutex_;  // guards the fields below; never held across other calls
  std::shared_ptr<MenuNode> app_menu_;
  std::shared_ptr<MenuNode> popup_menu_;  // the last menu shown as a context menu
  std::map<std::string, std::shared_ptr<MenuNode>> window_menus_;
};

}  // namespace kq::commands

// Instantiated where the call type is complete.
extern template class kq::bridge::TableFamily<kq::commands::MenuCall>;
