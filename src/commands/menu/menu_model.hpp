// The menus pages build: a tree of nodes (menus, submenus and items) that live in resource tables
// and render to a native::MenuDescription for the platform, and the map from item ids to the
// channels that hear of their clicks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/channel/channel.hpp"
#include "commands/resource_table.hpp"
#include "native/menu_items.hpp"
#include "native/platform.hpp"

namespace kq::commands {

// The kinds of menu nodes, named in JSON by these exact strings.
enum class MenuKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> parse_menu_kind(std::string_view name);

// The predefined kinds pages may name ("Copy", "Separator"...); "About" only as an object key.
std::optional<native::PredefinedKind> parse_predefined_name(std::string_view name);

// Whether `name` is one of the system image names an icon value may give.
bool is_system_image_name(std::string_view name);
// The desktop theme's icon for a system image name, when one fits.
std::optional<std::string> theme_icon_for(std::string_view system_image);

// An icon: a system image name or an image resource (never both).
struct MenuIcon {
  std::optional<std::string> system_name;
  std::shared_ptr<const Resource> image;
};

// One node of a menu tree. Every node has an id fixed at creation; the other fields depend on
// the kind (a Menu has no label; only Menu and Submenu have children; only Check is checkable).
// Each node guards its own fields; no lock is held while another node is visited.
class MenuNode final : public Resource, public std::enable_shared_from_this<MenuNode> {
 public:
  // A node of the kind; an absent or empty id is replaced by a generated one. Labels follow the
  // "&" rule. A Predefined node needs `predefined`; its label defaults to the kind's label.
  struct Init {
    std::optional<std::string> id;
    std::optional<std::string> text;
    bool enabled = true;
    bool checked = false;
    std::optional<native::Accelerator> accelerator;
    std::optional<native::PredefinedKind> predefined;
    std::optional<native::AboutInfo> about;  // About items
    MenuIcon icon;
  };
  MenuNode(MenuKind kind, Init init, std::string_view app_name);

  // The node tree of a platform menu description (ids and labels kept as they are).
  static std::shared_ptr<MenuNode> from_spec(const native::MenuDescription& desc);

  std::string_view kind() const override { return menu_kind_name(kind_); }
  MenuKind menu_kind() const { return kind_; }
  const std::string& id() const { return id_; }
  bool is_container() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }

  std::string text() const;
  void set_text(std::string_view text);  // applies the "&" rule
  bool enabled() const;
  void set_enabled(bool enabled);
  bool checked() const;
  void set_checked(bool checked);
  bool toggle_checked();  // returns the new state
  std::optional<native::Accelerator> accelerator() const;
  void set_accelerator(std::optional<native::Accelerator> accelerator);
  MenuIcon icon() const;
  void set_icon(MenuIcon icon);
  std::optional<native::PredefinedKind> predefined() const { return predefined_; }
  const std::optional<native::AboutInfo>& about() const { return about_; }

  // Children of a Menu or Submenu, in order.
  std::vector<std::shared_ptr<MenuNode>> children() const;
  // Inserts at `position` (clamped to the end). False when the child is a Menu or would contain
  // this node (a menu cannot hold itself).
  bool insert(std::size_t position, std::shared_ptr<MenuNode> child);
  bool append(std::shared_ptr<MenuNode> child);
  // Removes a direct child; false when it is not one.
  bool remove(const MenuNode& child);
  // Removes and returns the child at `position`; null when there is none.
  std::shared_ptr<MenuNode> remove_at(std::size_t position);
  // The first direct child with the id; null when there is none.
  std::shared_ptr<MenuNode> child_with_id(std::string_view id) const;
  // This node or a descendant with the id, depth first; null when there is none.
  std::shared_ptr<MenuNode> find(std::string_view id) const;
  // Whether `node` is this node or a descendant.
  bool contains(const MenuNode& node) const;

  // The platform description: a Menu as a menu bar (its children), any other node as one item.
  native::MenuDescription to_spec() const;
  native::MenuItemDescription to_item_spec() const;

 private:
  const MenuKind kind_;
  const std::string id_;
  const std::optional<native::PredefinedKind> predefined_;
  const std::optional<native::AboutInfo> about_;
  mutable std::mutex mutex_;
  std::string text_;
  bool enabled_;
  bool checked_;
  std::optional<native::Accelerator> accelerator_;
  MenuIcon icon_;
  std::vector<std::shared_ptr<MenuNode>> children_;
};

// Which channel hears of the clicks on each menu id. A later entry for an id replaces the
// earlier one; entries stay for the life of the map.
class MenuChannels {
 public:
  void set(const std::string& id, commands::Channel channel);
  std::optional<commands::Channel> find(const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, commands::Channel, std::less<>> channels_;
};

}  // namespace kq::commands
