// A description of a menu that the platform renders: submenus, predefined items bound to system
// actions, and plain, check and icon items.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os.hpp"

namespace kq::native {

enum class PredefinedKind {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  Hide,
  HideOthers,
  ShowAll,
  CloseWindow,
  Quit,
  About,
  Services,
  BringAllToFront
};

// Menus follow the conventions of the OS (base/os.hpp).
using kq::kThisOs;
using kq::Os;

// A key combination. `primary` is the modifier shortcuts use on the OS (Cmd, or Ctrl on Linux).
struct Accelerator {
  bool primary = false;  // Cmd on macOS, Ctrl elsewhere
  bool control = false;  // the Ctrl key on macOS (on Linux `primary` already is Ctrl)
  bool alt = false;      // Option on macOS
  bool shift = false;
  bool super = false;  // the Super (Windows logo) key on Linux
  std::string key;     // a key name: "q", "F11", "plus"...
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

struct MenuItemDescription {
  enum class Kind { Submenu, Predefined, Normal, Check, Icon };
  Kind kind = Kind::Normal;
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<PredefinedKind> predefined;
  std::optional<Accelerator> accelerator;
  bool checked = false;
  std::optional<std::string> icon_name;       // a named icon of the desktop's theme
  std::vector<MenuItemDescription> children;  // submenus only
};

struct MenuDescription {
  std::string id;
  std::vector<MenuItemDescription> items;  // the submenus of a menu bar
};

// Ids of the submenus that the platform treats as the Window and Help menus.
inline constexpr std::string_view kWindowMenuId = "__orvane_window_menu__";
inline constexpr std::string_view kHelpMenuId = "__orvane_help_menu__";

// The next generated menu id: the decimal text of a process-wide counter.
std::string next_menu_id();

// A label with its mnemonic markers removed: "&" disappears, "&&" becomes "&".
std::string strip_mnemonic(std::string_view label);

// The default label and accelerator of a predefined kind on an OS; `app_name` fills "{name}".
std::string predefined_label(PredefinedKind kind, std::string_view app_name);
std::optional<Accelerator> predefined_accelerator(PredefinedKind kind, Os os);

// Whether a menu of these items enables them itself, each as its description says, rather than
// leaving it to the toolkit's automatic enabling (AppKit's), which keeps every item that opens a
// submenu enabled: so it is when one of them is a disabled submenu. Predefined items are then
// always enabled, as their actions find their own target.
bool enables_items_itself(const std::vector<MenuItemDescription>& items);

// A predefined item of the kind, with its default label and the OS's accelerator.
MenuItemDescription predefined_item(PredefinedKind kind, std::string_view app_name, Os os);

}  // namespace kq::native
