/*
 * Keeps menus as trees of shared nodes and converts them from and to the platform's native
 * descriptions. A description comes in through from_spec, which builds one node per item by
 * recursion; to_spec and to_item_spec walk the tree to make a new description. Setters change a
 * node in place, so a change shows in the next description, not in one already made. Every node
 * locks its own fields and walks run over copied child lists, so a walk is not a snapshot of the
 * whole tree. The click channels at the end have a lock of their own and are tied to nodes by id
 * alone.
 */
#include "commands/menu/menu_model.hpp"

#include <algorithm>
#include <utility>

namespace kq::commands {

namespace {

// Read in both directions, by menu_kind_name and parse_menu_kind, so a kind or a string should
// have one row; with a duplicate the first row wins.
constexpr std::pair<MenuKind, std::string_view> kKindNames[] = {
    {MenuKind::Menu, "Menu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::Predefined, "Predefined"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
};

constexpr std::pair<native::PredefinedKind, std::string_view> kPredefinedNames[] = {
    {native::PredefinedKind::Separator, "Separator"},
    {native::PredefinedKind::Copy, "Copy"},
    {native::PredefinedKind::Cut, "Cut"},
    {native::PredefinedKind::Paste, "Paste"},
    {native::PredefinedKind::SelectAll, "SelectAll"},
    {native::PredefinedKind::Undo, "Undo"},
    {native::PredefinedKind::Redo, "Redo"},
    {native::PredefinedKind::Minimize, "Minimize"},
    {native::PredefinedKind::Maximize, "Maximize"},
    {native::PredefinedKind::Fullscreen, "Fullscreen"},
    {native::PredefinedKind::Hide, "Hide"},
    {native::PredefinedKind::HideOthers, "HideOthers"},
    {native::PredefinedKind::ShowAll, "ShowAll"},
    {native::PredefinedKind::CloseWindow, "CloseWindow"},
    {native::PredefinedKind::Quit, "Quit"},
    {native::PredefinedKind::Services, "Services"},
    {native::PredefinedKind::BringAllToFront, "BringAllToFront"},
};

// Not in strict alphabetical order (RefreshFreestanding stands before Refresh), so lookups scan
// it; a binary search could miss names.
constexpr std::string_view kSystemImages[] = {
    "Add",
    "Advanced",
    "Bluetooth",
    "Bookmarks",
    "Caution",
    "ColorPanel",
    "ColumnView",
    "Computer",
    "EnterFullScreen",
    "Everyone",
    "ExitFullScreen",
    "FlowView",
    "Folder",
    "FolderBurnable",
    "FolderSmart",
    "FollowLinkFreestanding",
    "FontPanel",
    "GoLeft",
    "GoRight",
    "Home",
    "IChatTheater",
    "IconView",
    "Info",
    "InvalidDataFreestanding",
    "LeftFacingTriangle",
    "ListView",
    "LockLocked",
    "LockUnlocked",
    "MenuMixedState",
    "MenuOnState",
    "MobileMe",
    "MultipleDocuments",
    "Network",
    "Path",
    "PreferencesGeneral",
    "QuickLook",
    "RefreshFreestanding",
    "Refresh",
    "Remove",
    "RevealFreestanding",
    "RightFacingTriangle",
    "Share",
    "Slideshow",
    "SmartBadge",
    "StatusAvailable",
    "StatusNone",
    "StatusPartiallyAvailable",
    "StatusUnavailable",
    "StopProgressFreestanding",
    "StopProgress",
    "TrashEmpty",
    "TrashFull",
    "User",
    "UserAccounts",
    "UserGroup",
    "UserGuest",
};

// System images with a close counterpart among the desktop's standard icon names.
constexpr std::pair<std::string_view, std::string_view> kThemeIcons[] = {
    {"Add", "list-add"},
    {"Bluetooth", "bluetooth"},
    {"Bookmarks", "user-bookmarks"},
    {"Caution", "dialog-warning"},
    {"Computer", "computer"},
    {"EnterFullScreen", "view-fullscreen"},
    {"ExitFullScreen", "view-restore"},
    {"Everyone", "system-users"},
    {"Folder", "folder"},
    {"FontPanel", "preferences-desktop-font"},
    {"GoLeft", "go-previous"},
    {"GoRight", "go-next"},
    {"Home", "go-home"},
    {"IconView", "view-grid"},
    {"Info", "dialog-information"},
    {"InvalidDataFreestanding", "dialog-error"},
    {"ListView", "view-list"},
    {"LockLocked", "changes-prevent"},
    {"LockUnlocked", "changes-allow"},
    {"MenuOnState", "object-select"},
    {"Network", "network-workgroup"},
    {"PreferencesGeneral", "preferences-system"},
    {"Refresh", "view-refresh"},
    {"RefreshFreestanding", "view-refresh"},
    {"Remove", "list-remove"},
    {"Share", "emblem-shared"},
    {"StopProgress", "process-stop"},
    {"StopProgressFreestanding", "process-stop"},
    {"TrashEmpty", "user-trash"},
    {"TrashFull", "user-trash-full"},
    {"User", "avatar-default"},
    {"UserAccounts", "system-users"},
    {"UserGroup", "system-users"},
};

// Menu and MenuItem both become Normal, so the way back is lossy: model_kind turns Normal into
// MenuItem. A Menu at the root goes through to_spec, which needs no item kind.
native::MenuItemDescription::Kind spec_kind(MenuKind kind) {
  switch (kind) {
    case MenuKind::Submenu:
      return native::MenuItemDescription::Kind::Submenu;
    case MenuKind::Predefined:
      return native::MenuItemDescription::Kind::Predefined;
    case MenuKind::Check:
      return native::MenuItemDescription::Kind::Check;
    case MenuKind::Icon:
      return native::MenuItemDescription::Kind::Icon;
    case MenuKind::Menu:
    case MenuKind::MenuItem:
      break;
  }
  return native::MenuItemDescription::Kind::Normal;
}

MenuKind model_kind(native::MenuItemDescription::Kind kind) {
  switch (kind) {
    case native::MenuItemDescription::Kind::Submenu:
      return MenuKind::Submenu;
    case native::MenuItemDescription::Kind::Predefined:
      return MenuKind::Predefined;
    case native::MenuItemDescription::Kind::Check:
      return MenuKind::Check;
    case native::MenuItemDescription::Kind::Icon:
      return MenuKind::Icon;
    case native::MenuItemDescription::Kind::Normal:
      break;
  }
  return MenuKind::MenuItem;
}

// The order decides: a Menu stays without a label even when a text is given, and a given text,
// even an empty one, beats the predefined label. The given text goes through the mnemonic rule
// here; the predefined label is used as it comes.
std::string initial_text(MenuKind kind, const MenuNode::Init& init, std::string_view app_name) {
  if (kind == MenuKind::Menu) return {};
  if (init.text) return native::strip_mnemonic(*init.text);
  if (kind == MenuKind::Predefined && init.predefined)
    return native::predefined_label(*init.predefined, app_name);
  return {};
}

// The app name can be empty because init.text is always set, so initial_text never reaches the
// predefined label. A predefined item described without an accelerator gets its kind's default in
// the constructor.
std::shared_ptr<MenuNode> node_from_item(const native::MenuItemDescription& item) {
  MenuNode::Init init;
  init.id = item.id;
  init.enabled = item.enabled;
  init.checked = item.checked;
  init.accelerator = item.accelerator;
  init.predefined = item.predefined;
  // The label is already shown as given: double its "&" so the mnemonic rule keeps them.
  std::string text;
  // Example: "Cut & Paste" becomes "Cut && Paste" here and is stored as "Cut & Paste" again.
  for (char c : item.label) text += c == '&' ? std::string("&&") : std::string(1, c);
  init.text = std::move(text);
  auto node = std::make_shared<MenuNode>(model_kind(item.kind), std::move(init), "");
  // Here append takes children for a Submenu only; those listed under another kind are left out.
  for (const auto& child : item.children) node->append(node_from_item(child));
  return node;
}

}  // namespace

// The view points at a string literal, so it outlives the node it was asked for. A value without a
// row gives an empty view.
std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return name;
  return {};
}

// The match is exact, including case: "Submenu" is found, "submenu" is not.
std::optional<MenuKind> parse_menu_kind(std::string_view name) {
  for (const auto& [k, n] : kKindNames)
    if (n == name) return k;
  return std::nullopt;
}

std::optional<native::PredefinedKind> parse_predefined_name(std::string_view name) {
  for (const auto& [k, n] : kPredefinedNames)
    if (n == name) return k;
  return std::nullopt;
}

bool is_system_image_name(std::string_view name) {
  return std::find(std::begin(kSystemImages), std::end(kSystemImages), name) !=
         std::end(kSystemImages);
}

// "Refresh" and "RefreshFreestanding" share one icon, while "Advanced" is a known system image
// without a row and gives none, just as an unknown name does. To learn whether a name is valid,
// ask is_system_image_name.
std::optional<std::string> theme_icon_for(std::string_view system_image) {
  for (const auto& [name, icon] : kThemeIcons)
    if (name == system_image) return std::string(icon);
  return std::nullopt;
}

// --- MenuNode -----------------------------------------------------------------------------

MenuNode::MenuNode(MenuKind kind, Init init, std::string_view app_name)
    : kind_(kind),
      id_(init.id && !init.id->empty() ? *init.id : native::next_menu_id()),
      predefined_(kind == MenuKind::Predefined ? init.predefined : std::nullopt),
      about_(std::move(init.about)),
      text_(initial_text(kind, init, app_name)),
      enabled_(init.enabled),
      checked_(kind == MenuKind::Check && init.checked),
      accelerator_(kind == MenuKind::Predefined && !init.accelerator && init.predefined
                       ? native::predefined_accelerator(*init.predefined, native::kThisOs)
                       : init.accelerator),
      icon_(std::move(init.icon)) {}

// Nodes must be owned by a shared_ptr, since find calls shared_from_this. The appends cannot be
// refused: the root is a Menu, and model_kind never yields a second one.
std::shared_ptr<MenuNode> MenuNode::from_spec(const native::MenuDescription& desc) {
  MenuNode::Init init;
  init.id = desc.id;
  auto menu = std::make_shared<MenuNode>(MenuKind::Menu, std::move(init), "");
  for (const auto& item : desc.items) menu->append(node_from_item(item));
  return menu;
}

std::string MenuNode::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

// Text that is already plain needs its "&" doubled first, as node_from_item does, or the rule
// takes them for mnemonic marks.
void MenuNode::set_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = native::strip_mnemonic(text);
}

bool MenuNode::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void MenuNode::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

bool MenuNode::checked() const {
  std::lock_guard lock(mutex_);
  return checked_;
}

void MenuNode::set_checked(bool checked) {
  std::lock_guard lock(mutex_);
  checked_ = checked;
}

// The flip and the read share one lock, so two calls at once return two different states. The kind
// is not checked; the caller has to know that the node is a Check.
bool MenuNode::toggle_checked() {
  std::lock_guard lock(mutex_);
  checked_ = !checked_;
  return checked_;
}

std::optional<native::Accelerator> MenuNode::accelerator() const {
  std::lock_guard lock(mutex_);
  return accelerator_;
}

// An empty value removes the accelerator. A Predefined node does not fall back to its default,
// which is chosen in the constructor alone.
void MenuNode::set_accelerator(std::optional<native::Accelerator> accelerator) {
  std::lock_guard lock(mutex_);
  accelerator_ = std::move(accelerator);
}

// The copy shares ownership of the image, which therefore stays alive for the caller even if
// set_icon replaces it meanwhile.
MenuIcon MenuNode::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

void MenuNode::set_icon(MenuIcon icon) {
  std::lock_guard lock(mutex_);
  icon_ = std::move(icon);
}

// The copy keeps the children alive and lets callers walk them unlocked. The mutex is not
// recursive, so this must not be called while the same node's lock is held.
std::vector<std::shared_ptr<MenuNode>> MenuNode::children() const {
  std::lock_guard lock(mutex_);
  return children_;
}

bool MenuNode::insert(std::size_t position, std::shared_ptr<MenuNode> child) {
  // Done before locking, because contains visits other nodes. If submenu B sits inside A,
  // inserting A into B is refused since A contains B; without that the recursive walks would never
  // end. Nothing here stops a node from being added twice or to several parents.
  if (!is_container() || !child || child->kind_ == MenuKind::Menu || child->contains(*this))
    return false;
  std::lock_guard lock(mutex_);
  // With 3 children, position 9 becomes 3, the end of the list.
  position = std::min(position, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
  return true;
}

bool MenuNode::append(std::shared_ptr<MenuNode> child) {
  // The cast gives the largest size_t, which insert clamps under its lock; a size read here
  // beforehand could be stale by then.
  return insert(static_cast<std::size_t>(-1), std::move(child));
}

// Compares addresses rather than ids, since siblings may share an id. Only the first match goes,
// so a child inserted twice remains once.
bool MenuNode::remove(const MenuNode& child) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return false;
  children_.erase(it);
  return true;
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
  std::lock_guard lock(mutex_);
  if (position >= children_.size()) return nullptr;
  // Moved out before the erase, so that the node survives the loss of its slot.
  auto child = std::move(children_[position]);
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
  return child;
}

std::shared_ptr<MenuNode> MenuNode::child_with_id(std::string_view id) const {
  for (auto& child : children())
    if (child->id_ == id) return child;
  return nullptr;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
  // In a const method shared_from_this gives a pointer to const; the cast hands back a node the
  // caller can change.
  if (id_ == id) return std::const_pointer_cast<MenuNode>(shared_from_this());
  for (const auto& child : children())
    if (auto found = child->find(id)) return found;
  return nullptr;
}

bool MenuNode::contains(const MenuNode& node) const {
  if (this == &node) return true;
  for (const auto& child : children())
    if (child->contains(node)) return true;
  return false;
}

// Carries only the id and the children; the node's own label and state appear only through
// to_item_spec.
native::MenuDescription MenuNode::to_spec() const {
  native::MenuDescription desc;
  desc.id = id_;
  for (const auto& child : children()) desc.items.push_back(child->to_item_spec());
  return desc;
}

native::MenuItemDescription MenuNode::to_item_spec() const {
  native::MenuItemDescription item;
  item.kind = spec_kind(kind_);
  item.id = id_;
  item.predefined = predefined_;
  {
    // One lock over these reads keeps label, state and accelerator consistent with each other; the
    // const fields above need none. The scope must end before children() below, which locks the
    // same mutex and would deadlock.
    std::lock_guard lock(mutex_);
    item.label = text_;
    item.enabled = enabled_;
    item.checked = checked_;
    item.accelerator = accelerator_;
    if (icon_.system_name) item.icon_name = theme_icon_for(*icon_.system_name);
  }
  for (const auto& child : children()) item.children.push_back(child->to_item_spec());
  return item;
}

// --- MenuChannels -------------------------------------------------------------------------

void MenuChannels::set(const std::string& id, commands::Channel channel) {
  // Locals are destroyed in reverse order, so this has to be declared before the lock to outlive
  // it.
  std::optional<commands::Channel> replaced;  // released outside the lock: its end marker evaluates
  std::lock_guard lock(mutex_);
  auto it = channels_.find(id);
  if (it != channels_.end()) {
    // Moved out first, because assigning straight over the old channel would release it under the
    // lock.
    replaced = std::move(it->second);
    it->second = std::move(channel);
  } else {
    channels_.emplace(id, std::move(channel));
  }
}

// Returns a copy, so the caller can use the channel after the lock is gone. An id without a
// recorded channel gives none.
std::optional<commands::Channel> MenuChannels::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(id);
  if (it == channels_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kq::commands
