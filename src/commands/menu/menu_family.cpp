/*
 * Carries out the menu commands of pages on a tree of MenuNode objects and hands the application
 * menu to the toolkit. A command looks up nodes by rid in the calling web view's table, changes
 * them, then calls refresh_app_menu, which installs the application menu again if the changed node
 * belongs to it. The family's application, window and popup menus are shared by all calls and are
 * read and replaced under mutex_. Clicks come back by item id through on_menu_item_activated,
 * which toggles check items and sends the id to the channel recorded when the item was made.
 */
#include "commands/menu/menu_family.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <initializer_list>
#include <utility>

#include "base/failure.hpp"
#include "base/os.hpp"
#include "bridge/arguments.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/menu_payload.hpp"
#include "commands/window/window_json.hpp"
#include "native/default_menu.hpp"

namespace kq::commands {

namespace json = boost::json;
using namespace menu_payload;

namespace {

constexpr std::string_view kUnexpectedKind = "unexpected menu item kind";
constexpr std::string_view kNotAChild =
    "menu error: This menu item is not a child of this `Menu` or `Submenu`";
constexpr std::string_view kNoCycles = "menu error: a menu cannot contain itself";

// The kinds each group of commands accepts, handed to kind() in the table below. They must have
// static storage, because KindArg refers to their elements without copying them.
constexpr std::initializer_list<MenuKind> kAllKinds = {MenuKind::Menu,       MenuKind::MenuItem,
                                                       MenuKind::Predefined, MenuKind::Submenu,
                                                       MenuKind::Check,      MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kContainers = {MenuKind::Menu, MenuKind::Submenu};
// Menu is left out, so asking for a menu's text fails as an unexpected kind. Predefined items have
// a text but are missing from the next list, so they cannot be enabled or disabled by a page.
constexpr std::initializer_list<MenuKind> kLabelled = {
    MenuKind::MenuItem, MenuKind::Submenu, MenuKind::Predefined, MenuKind::Check, MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kEnablable = {MenuKind::MenuItem, MenuKind::Submenu,
                                                        MenuKind::Check, MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kWithKeys = {MenuKind::MenuItem, MenuKind::Check,
                                                       MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kWithIcons = {MenuKind::Icon, MenuKind::Submenu};

}  // namespace

// One call of a menu command: its arguments, the caller's resource table and the family's menus.
class MenuCall : public bridge::CommandCall {
 public:
  MenuCall(MenuFamily& owner, Host& app, bridge::Invocation& invocation)
      : CommandCall(invocation), family(owner), host(app) {}

  ResourceTable& table() const {
    auto t = host.webview_resources(caller().webview_label);
    if (!t) throw Failure("webview not found");
    return *t;
  }
  // The node under `rid`, of `kind` when one is given.
  std::shared_ptr<MenuNode> lookup(std::uint32_t rid, std::optional<MenuKind> kind) const {
    // Does not go through table(): a web view that is gone is reported here as an invalid
    // resource, the same as an unknown rid or a node of another kind.
    auto t = host.webview_resources(caller().webview_label);
    auto node = t ? t->get_as<MenuNode>(rid) : nullptr;
    if (!node || (kind && node->menu_kind() != *kind)) throw Failure(invalid_resource_message(rid));
    return node;
  }
  json::value node_ref(const std::shared_ptr<MenuNode>& node) const {
    // Goes through table(), so this throws when the web view is gone. The page receives a pair
    // such as [7, "open"].
    const std::uint32_t rid = table().add(node);
    return json::array{rid, json::string(node->id())};
  }
  json::value item_ref(const std::shared_ptr<MenuNode>& node) const {
    // As node_ref, with the kind added, so that the page can wrap a child it did not create itself
    // in the right type.
    const std::uint32_t rid = table().add(node);
    return json::array{rid, json::string(node->id()), json::string(node->kind())};
  }

  std::string app_name() const { return family.app_name(); }
  // Clicks on the item `id` go to `channel`, in the caller's document.
  void record_channel(const std::string& id, commands::ChannelId channel) const {
    // The key is the item id, the same one on_menu_item_activated receives from the toolkit. The
    // document is stored along with the port, tying the channel to the page that made the call.
    family.channels_.set(id, commands::Channel(channel.callback, host.find(caller().webview_label),
                                               host.channel_data(), document()));
  }
  void refresh_app_menu(const MenuNode* changed) const { family.refresh_app_menu(changed); }
  // Installs `menu` as the application menu; returns the one it replaces.
  std::shared_ptr<MenuNode> set_app_menu(const std::shared_ptr<MenuNode>& menu) const {
    std::shared_ptr<MenuNode> previous;
    {
      std::lock_guard lock(family.mutex_);
      previous = std::exchange(family.app_menu_, menu);
    }
    // Called after the lock is released, so that mutex_ is not held while the menu is described
    // and the install callback runs.
    family.install(menu);
    return previous;
  }
  // Records `menu` as the window's menu; returns the one it replaces.
  std::shared_ptr<MenuNode> set_window_menu(const std::string& label,
                                            const std::shared_ptr<MenuNode>& menu) const {
    std::lock_guard lock(family.mutex_);
    // The first menu for a label creates the entry, and the null it held is returned as "no
    // previous menu".
    return std::exchange(family.window_menus_[label], menu);
  }
  // The menu now shown as a context menu, whose clicks are looked up in it.
  void set_popup_menu(const std::shared_ptr<MenuNode>& menu) const {
    std::lock_guard lock(family.mutex_);
    // This reference keeps the menu alive for click lookup even if the page drops its rid while
    // the menu is open. The next popup replaces it.
    family.popup_menu_ = menu;
  }

  MenuFamily& family;
  Host& host;
};

namespace {

using bridge::command;
using bridge::optional;
using bridge::optional_value;
using bridge::required;
using bridge::required_value;

// The "kind" argument, one of `accepted`: a kind outside them fails as unexpected.
struct KindArg {
  // Refers to the list's elements and does not own them; the command table lives as long as the
  // program, so the list must too.
  std::initializer_list<MenuKind> accepted;

  // A missing argument, a value that is not a string and an unknown name are errors of the
  // argument "kind". A known kind that this command does not take is a plain Failure without the
  // argument's name.
  MenuKind decode(const bridge::CommandCall& call) const {
    const bridge::Args& args = call.args();
    const json::value& v = args.required_value("kind");
    if (!v.is_string()) throw args.error("kind", bridge::invalid_type(v, "a string").what());
    auto kind = parse_menu_kind(v.get_string());
    if (!kind)
      throw args.error(
          "kind", "invalid value: " + bridge::describe_json(v) + ", expected a menu item kind");
    for (MenuKind k : accepted)
      if (k == *kind) return k;
    throw Failure(std::string(kUnexpectedKind));
  }
};
constexpr KindArg kind(std::initializer_list<MenuKind> accepted) {
  return {accepted};
}

// An argument that must be a sequence, read in place.
struct SequenceArg {
  std::string_view name;

  // The reference points into the call's arguments, so it is valid only while they are; nothing is
  // copied, which matters for items carrying image data.
  const json::array& decode(const bridge::CommandCall& call) const {
    const json::value& v = call.args().required_value(name);
    if (!v.is_array()) throw call.args().error(name, bridge::invalid_type(v, "a sequence").what());
    return v.get_array();
  }
};

constexpr auto kRid = required<std::uint32_t>("rid");
constexpr SequenceArg kItems{"items"};
// The largest size_t, past the end of any menu. It must not be used with advancing positions, as
// incrementing it wraps to 0.
constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

// --- Item payloads and option values; `key` names the argument in failures -------------------

MenuIcon icon_value(MenuCall& c, std::string_view key, const json::value& value) {
  // System image names have to be recognised before resolve_image_arg is asked, because that
  // function refuses every string as a file path.
  if (value.is_string() && is_system_image_name(value.get_string()))
    return MenuIcon{std::string(value.get_string()), nullptr};
  try {
    // The image is resolved now and shared with the node, so the icon survives the page closing
    // the image's rid.
    return MenuIcon{std::nullopt, resolve_image_arg(c.host, value, c.caller())};
  } catch (const bridge::ArgReason& reason) {
    throw c.args().error(key, reason.what());
  }
}

std::shared_ptr<MenuNode> existing_item(MenuCall& c, const json::value& reference) {
  // The reference is used unchecked: callers must have tested item_reference on the same value, as
  // build_item and remove_item do.
  const auto ref = item_reference(reference);
  // A whole Menu cannot be a child; submenus are the nested form.
  if (ref->second == MenuKind::Menu) throw Failure(std::string(kUnexpectedKind));
  return c.lookup(ref->first, ref->second);
}

std::shared_ptr<MenuNode> build_item(MenuCall& c, std::string_view key,
                                     const json::value& payload) {
  // Tries the payload forms in a fixed order: reference, predefined, check, submenu, icon, plain
  // item. A form that does not fit falls through to the next, so {"text": "A", "checked": "yes"}
  // becomes a plain item, and an object with both a boolean "checked" and "items" becomes a check
  // item whose "items" are ignored.
  if (item_reference(payload)) return existing_item(c, payload);
  const json::object* o = payload.if_object();
  auto make = [&](MenuKind kind, MenuNode::Init init) {
    return std::make_shared<MenuNode>(kind, std::move(init), c.app_name());
  };
  if (o != nullptr) {
    // predefined
    if (const json::value* item = field(*o, "item")) {
      // An "item" that is not recognised is no error yet: with a valid "text" the payload can
      // still become one of the forms below.
      auto value = predefined_value(*item);
      if (value && optional_string(*o, "text")) {
        MenuNode::Init init;
        init.predefined = value->kind;
        init.about = std::move(value->about);
        init.text = string_of(*o, "text");
        return make(MenuKind::Predefined, std::move(init));
      }
    }
    const json::value* text = field(*o, "text");
    const bool common = text != nullptr && text->is_string() && optional_string(*o, "id") &&
                        optional_bool(*o, "enabled");
    // A submenu needs only `common`. A malformed accelerator or handler therefore rules out check,
    // icon and plain items, but an object with "items" still becomes a submenu.
    const bool clickable =
        common && optional_string(*o, "accelerator") && optional_channel(*o, "handler");
    auto base = [&] {
      MenuNode::Init init;
      init.id = string_of(*o, "id");
      init.text = string_of(*o, "text");
      init.enabled = bool_of(*o, "enabled", true);
      return init;
    };
    // Only for payloads that passed `clickable`, which has checked the types of the two members
    // read here.
    auto clicked = [&](MenuKind kind, MenuNode::Init init) {
      // Parsed before the node exists, so a bad accelerator fails without a channel having been
      // recorded.
      init.accelerator = accelerator_of(string_of(*o, "accelerator"));
      auto node = make(kind, std::move(init));
      // Recorded under the node's own id, as the payload may have left "id" out. The parsed
      // channel id is used unchecked because optional_channel has already accepted this member.
      if (auto handler = string_of(*o, "handler"))
        c.record_channel(node->id(), {*commands::parse_channel_id(*handler)});
      return node;
    };
    const json::value* checked = field(*o, "checked");
    const json::value* items = field(*o, "items");
    const json::value* icon = field(*o, "icon");
    if (clickable && checked != nullptr && checked->is_bool()) {
      MenuNode::Init init = base();
      init.checked = checked->get_bool();
      return clicked(MenuKind::Check, std::move(init));
    }
    // Comes before the icon form, since a submenu may have an icon as well; in the other order,
    // such a payload would lose its children.
    if (common && items != nullptr && items->is_array()) {
      MenuNode::Init init = base();
      if (icon != nullptr) init.icon = icon_value(c, key, *icon);
      auto submenu = make(MenuKind::Submenu, std::move(init));
      // Children are built by recursion with the same key, so a failure deep in the tree still
      // names the command's argument.
      for (const json::value& child : items->get_array())
        if (!submenu->append(build_item(c, key, child))) throw Failure(std::string(kNoCycles));
      return submenu;
    }
    if (clickable && icon != nullptr) {
      MenuNode::Init init = base();
      init.icon = icon_value(c, key, *icon);
      return clicked(MenuKind::Icon, std::move(init));
    }
    if (clickable) return clicked(MenuKind::MenuItem, base());
  }
  // Reached by values that are not objects, and by objects without a usable "text".
  throw c.args().error(key, "data did not match any variant of the menu item payload forms");
}

// --- Commands -------------------------------------------------------------------------------

// --- Commands -------------------------------------------------------------------------------

json::value new_item(MenuCall& c, MenuKind kind, const json::value* options_value,
                     const commands::ChannelId& handler) {
  // Stands in for absent options. It is static because `o` below is a reference that must outlive
  // the choice between the two.
  static const json::object kEmpty;
  if (options_value && !options_value->is_object())
    throw c.args().error("options", bridge::invalid_type(*options_value, "a map").what());
  const json::object& o = options_value ? options_value->get_object() : kEmpty;

  auto bad = [&](std::string_view expected, const json::value& v) {
    return c.args().error("options", bridge::invalid_type(v, expected).what());
  };
  // All known options are checked for type before anything is built, even those the kind does not
  // use: a "checked" that is not a boolean also fails a plain item. The checks fail only for a
  // member that is there, which o.at relies on.
  for (std::string_view k : {"id", "text", "accelerator"})
    if (!optional_string(o, k)) throw bad("a string", o.at(k));
  for (std::string_view k : {"enabled", "checked"})
    if (!optional_bool(o, k)) throw bad("a boolean", o.at(k));
  if (const json::value* items = field(o, "items"); items && !items->is_array())
    throw bad("a sequence", *items);
  std::optional<PredefinedValue> predefined;
  // An unknown predefined name fails whatever the kind, but the value is used only for Predefined,
  // which in turn cannot do without it.
  if (const json::value* item = field(o, "item")) {
    predefined = predefined_value(*item);
    if (!predefined)
      throw c.args().error("options", "invalid value: " + bridge::describe_json(*item) +
                                          ", expected a predefined menu item");
  }

  MenuNode::Init init;
  init.id = string_of(o, "id");
  init.text = string_of(o, "text");
  init.enabled = bool_of(o, "enabled", true);
  init.checked = bool_of(o, "checked", false);
  if (kind == MenuKind::Predefined) {
    if (!predefined)
      throw Failure("menu error: a Predefined item needs an \"item\" option naming its kind");
    init.predefined = predefined->kind;
    init.about = std::move(predefined->about);
  }
  // For other kinds the accelerator has been checked to be a string but is not parsed, so a
  // nonsensical one on a submenu goes unnoticed. The same holds for icons below on kinds that show
  // none.
  if (kind == MenuKind::MenuItem || kind == MenuKind::Check || kind == MenuKind::Icon)
    init.accelerator = accelerator_of(string_of(o, "accelerator"));
  if (kind == MenuKind::Icon || kind == MenuKind::Submenu) {
    if (const json::value* icon = field(o, "icon")) init.icon = icon_value(c, "options", *icon);
  }
  auto node = std::make_shared<MenuNode>(kind, std::move(init), c.app_name());
  // Items given for a kind that is no container are ignored once they have passed the sequence
  // check.
  if (node->is_container()) {
    if (const json::value* items = field(o, "items")) {
      for (const json::value& child : items->get_array())
        if (!node->append(build_item(c, "options", child))) throw Failure(std::string(kNoCycles));
    }
  }
  // Taken before the handler is recorded: node_ref throws when the web view is gone, and then no
  // channel is left behind for a node nobody can reach.
  json::value answer = c.node_ref(node);
  c.record_channel(node->id(), handler);
  return answer;
}

// Puts the items at `position` (past the end: at the end), each after the one before it when
// `advance`.
void add_items(MenuCall& c, std::uint32_t rid, MenuKind kind, const json::array& items,
               std::size_t position, bool advance) {
  auto container = c.lookup(rid, kind);
  try {
    for (const json::value& payload : items) {
      // The item is built completely before it is inserted, so a payload that fails leaves no
      // partial entry at this position.
      if (!container->insert(position, build_item(c, "items", payload)))
        throw Failure(std::string(kNoCycles));
      // Inserting [A, B] at 1 into [x, y] places A at 1 and B at 2, giving x, A, B, y. With a
      // fixed position B would land in front of A.
      if (advance) ++position;
    }
  } catch (...) {
    // Items inserted before the failure stay in the container, so the installed menu has to be
    // brought in line with them before the error goes on.
    c.refresh_app_menu(container.get());
    throw;
  }
  c.refresh_app_menu(container.get());
}

void remove_item(MenuCall& c, std::uint32_t rid, MenuKind kind, const json::value& item) {
  // Unlike the items of "append", this must be a reference to an existing node, not a payload. The
  // test also meets existing_item's precondition.
  if (!item_reference(item))
    throw c.args().error("item", "invalid value: " + bridge::describe_json(item) +
                                     ", expected a menu item reference [rid, kind]");
  auto container = c.lookup(rid, kind);
  auto child = existing_item(c, item);
  // Both nodes exist in the caller's table, but the one need not be inside the other.
  if (!container->remove(*child)) throw Failure(std::string(kNotAChild));
  c.refresh_app_menu(container.get());
}

json::value remove_at(MenuCall& c, std::uint32_t rid, MenuKind kind, std::uint64_t position) {
  auto container = c.lookup(rid, kind);
  auto child = container->remove_at(static_cast<std::size_t>(position));
  // No item at this position is not a failure: the page gets null, and nothing changed, so there
  // is nothing to refresh.
  if (!child) return nullptr;
  c.refresh_app_menu(container.get());
  // The node outlives its removal because `child` holds it; the fresh reference lets the page put
  // it into another menu.
  return c.item_ref(child);
}

json::value items_of(MenuCall& c, std::uint32_t rid, MenuKind kind) {
  json::array out;
  for (const auto& child : c.lookup(rid, kind)->children()) out.push_back(c.item_ref(child));
  return out;
}

json::value child_with_id(MenuCall& c, std::uint32_t rid, MenuKind kind, const std::string& id) {
  auto child = c.lookup(rid, kind)->child_with_id(id);
  return child ? c.item_ref(child) : json::value(nullptr);
}

void popup(MenuCall& c, std::uint32_t rid, MenuKind kind,
           const std::optional<std::string>& window_label,
           const std::optional<PositionArg>& position) {
  auto menu = c.lookup(rid, kind);
  const std::string label = window_label.value_or(c.caller().window_label);
  auto window = c.host.window(label);
  // A window that is gone makes this a quiet no-op, and the menu recorded by the previous popup
  // stays in place.
  if (!window) return;
  std::optional<std::pair<double, double>> at;
  if (position) {
    // Uses the scale factor of the window the menu opens in, which may not be the caller's.
    // Without a position `at` stays empty, and the placement is left to the platform.
    const native::LogicalPosition logical = position->to_logical(window->scale_factor());
    at.emplace(logical.x, logical.y);
  }
  // Recorded before the menu is shown, so that a click arriving while popup_menu is still running
  // finds its item.
  c.set_popup_menu(menu);
  const native::MenuDescription desc = menu->to_spec();
  c.host.platform().popup_menu(label, desc, at);
}

json::value set_as_app_menu(MenuCall& c, std::uint32_t rid) {
  auto previous = c.set_app_menu(c.lookup(rid, MenuKind::Menu));
  // The replaced menu may never have been in this page's table, for instance the one taken over by
  // adopt_app_menu, so it is added there to give the page a rid.
  return previous ? c.node_ref(previous) : json::value(nullptr);
}

json::value set_as_window_menu(MenuCall& c, std::uint32_t rid,
                               const std::optional<std::string>& window_label) {
  auto menu = c.lookup(rid, MenuKind::Menu);
  const std::string label = window_label.value_or(c.caller().window_label);
  // Checked first, as recording would otherwise create an entry for a label without a window. The
  // page sees the same null as when there was no previous menu.
  if (!c.host.window(label)) return nullptr;
  auto previous = c.set_window_menu(label, menu);
  return previous ? c.node_ref(previous) : json::value(nullptr);
}

// The desktop has no application-wide Window or Help menu to register with.
void register_submenu(MenuCall& c, std::uint32_t rid) {
  // Looked up only for its check: a bad rid or another kind of item still fails, though a valid
  // one has no further effect.
  c.lookup(rid, MenuKind::Submenu);
}

// The setters from here on share one pattern: change the node, then refresh. The order matters,
// since the refresh describes the menu from the nodes' current state.
void set_text(MenuCall& c, std::uint32_t rid, MenuKind kind, const std::string& text) {
  auto node = c.lookup(rid, kind);
  node->set_text(text);
  c.refresh_app_menu(node.get());
}

void set_enabled(MenuCall& c, std::uint32_t rid, MenuKind kind, bool enabled) {
  auto node = c.lookup(rid, kind);
  node->set_enabled(enabled);
  c.refresh_app_menu(node.get());
}

void set_accelerator(MenuCall& c, std::uint32_t rid, MenuKind kind,
                     const std::optional<std::string>& text) {
  auto node = c.lookup(rid, kind);
  // The text is parsed before the node is touched, so a malformed accelerator leaves the old one
  // in effect.
  node->set_accelerator(accelerator_of(text));
  c.refresh_app_menu(node.get());
}

void set_checked(MenuCall& c, std::uint32_t rid, bool checked) {
  // The command has no "kind" argument; the lookup itself refuses items that are not check items.
  auto node = c.lookup(rid, MenuKind::Check);
  node->set_checked(checked);
  c.refresh_app_menu(node.get());
}

void set_icon(MenuCall& c, std::uint32_t rid, MenuKind kind, const json::value* icon) {
  auto node = c.lookup(rid, kind);
  // Without an icon argument the node gets an empty MenuIcon, with neither name nor image, which
  // takes the current icon away.
  node->set_icon(icon ? icon_value(c, "icon", *icon) : MenuIcon{});
  c.refresh_app_menu(node.get());
}

}  // namespace

MenuFamily::MenuFamily(Host& host,
                       std::function<void(const native::MenuDescription&)> install_app_menu)
    : host_(host), install_app_menu_(std::move(install_app_menu)) {}

MenuCall MenuFamily::make_call(bridge::Invocation& invocation) {
  return MenuCall(*this, host_, invocation);
}

std::string MenuFamily::app_name() const {
  return host_.context().package_info.name;
}

// Built once and shared by all instances, so handlers must reach the family and the host through
// the MenuCall. No row names a thread of its own, so the Thread::Main given at the end applies to
// every command.
const bridge::CommandTable<MenuCall>& MenuFamily::table() const {
  static const bridge::CommandTable<MenuCall> table(
      {
          command("new", kind(kAllKinds), optional_value("options"),
                  required<commands::ChannelId>("handler"))
              .marked({.image_data = true})
              .answers(new_item),
          command("append", kRid, kind(kContainers), kItems)
              .marked({.image_data = true})
              .answers([](MenuCall& c, std::uint32_t rid, MenuKind k, const json::array& items) {
                // Each item goes to the end in turn, which keeps the page's order without
                // advancing the position.
                add_items(c, rid, k, items, kEnd, false);
              }),
          command("prepend", kRid, kind(kContainers), kItems)
              .marked({.image_data = true})
              .answers([](MenuCall& c, std::uint32_t rid, MenuKind k, const json::array& items) {
                // Advancing keeps the order here too: prepending [A, B] to [x] gives A, B, x.
                add_items(c, rid, k, items, 0, true);
              }),
          command("insert", kRid, kind(kContainers), kItems, required<std::uint64_t>("position"))
              .marked({.image_data = true})
              .answers([](MenuCall& c, std::uint32_t rid, MenuKind k, const json::array& items,
                          std::uint64_t position) {
                add_items(c, rid, k, items, static_cast<std::size_t>(position), true);
              }),
          command("remove", kRid, kind(kContainers), required_value("item")).answers(remove_item),
          command("remove_at", kRid, kind(kContainers), required<std::uint64_t>("position"))
              .answers(remove_at),
          command("items", kRid, kind(kContainers)).answers(items_of),
          command("get", kRid, kind(kContainers), required<std::string>("id"))
              .answers(child_with_id),
          command("popup", kRid, kind(kContainers), optional<std::string>("window"),
                  optional<PositionArg>("at"))
              .answers(popup),
          command("create_default").answers([](MenuCall& c) {
            // Only builds the nodes and returns a reference; the menu does not appear until the
            // page passes it to a command that sets it.
            return c.node_ref(MenuNode::from_spec(native::default_menu(c.app_name(), kThisOs)));
          }),
          command("set_as_app_menu", kRid).answers(set_as_app_menu),
          command("set_as_window_menu", kRid, optional<std::string>("window"))
              .answers(set_as_window_menu),
          command("set_as_windows_menu_for_nsapp", kRid).answers(register_submenu),
          command("set_as_help_menu_for_nsapp", kRid).answers(register_submenu),
          command("text", kRid, kind(kLabelled))
              .answers([](MenuCall& c, std::uint32_t rid, MenuKind k) {
                return json::string(c.lookup(rid, k)->text());
              }),
          command("set_text", kRid, kind(kLabelled), required<std::string>("text"))
              .answers(set_text),
          command("is_enabled", kRid, kind(kEnablable))
              .answers([](MenuCall& c, std::uint32_t rid, MenuKind k) {
                return c.lookup(rid, k)->enabled();
              }),
          command("set_enabled", kRid, kind(kEnablable), required<bool>("enabled"))
              .answers(set_enabled),
          command("set_accelerator", kRid, kind(kWithKeys), optional<std::string>("accelerator"))
              .answers(set_accelerator),
          command("is_checked", kRid).answers([](MenuCall& c, std::uint32_t rid) {
            return c.lookup(rid, MenuKind::Check)->checked();
          }),
          command("set_checked", kRid, required<bool>("checked")).answers(set_checked),
          command("set_icon", kRid, kind(kWithIcons), optional_value("icon"))
              .marked({.image_data = true})
              .answers(set_icon),
      },
      bridge::Thread::Main);
  return table;
}

// --- The application menu and clicks --------------------------------------------------------

void MenuFamily::adopt_app_menu(const native::MenuDescription& menu) {
  // Records a menu without calling the install callback. From then on its clicks are resolved and
  // changes to its nodes are refreshed as for a menu set by a page.
  auto node = MenuNode::from_spec(menu);
  std::lock_guard lock(mutex_);
  app_menu_ = std::move(node);
}

void MenuFamily::install(const std::shared_ptr<MenuNode>& menu) {
  const native::MenuDescription desc = menu->to_spec();
  // The callback may be empty, in which case the menu exists only as nodes.
  if (install_app_menu_) install_app_menu_(desc);
}

void MenuFamily::refresh_app_menu(const MenuNode* changed) {
  std::shared_ptr<MenuNode> app;
  {
    // Only the pointer is copied under the lock. The copy keeps the menu alive below even if
    // another call replaces it at the same time.
    std::lock_guard lock(mutex_);
    app = app_menu_;
  }
  // A null `changed` refreshes unconditionally. Changes to nodes outside the application menu,
  // such as an item not yet added anywhere, cause no install. When one is needed, the whole menu
  // is described anew, not just the changed node.
  if (app && (changed == nullptr || app->contains(*changed))) install(app);
}

void MenuFamily::on_menu_item_activated(const std::string& id) {
  std::shared_ptr<MenuNode> app, popup;
  {
    std::lock_guard lock(mutex_);
    app = app_menu_;
    popup = popup_menu_;
  }
  // The application menu comes first, so when both menus have an item with this id, the one in the
  // application menu is toggled.
  std::shared_ptr<MenuNode> item = app ? app->find(id) : nullptr;
  if (!item && popup) item = popup->find(id);
  if (item && item->menu_kind() == MenuKind::Check) {
    // Done before the click is sent, so that a page asking "is_checked" from its handler reads the
    // new state. For an item found only in the popup menu the refresh does nothing; its new state
    // shows the next time the menu is popped up.
    item->toggle_checked();
    refresh_app_menu(item.get());
  }
  // Does not depend on the item having been found: a click on an item in neither menu still
  // reaches its channel. The page receives the id as a JSON string.
  if (auto channel = channels_.find(id))
    channel->send(bridge::InvokeResponse::Json{bridge::json_string_literal(id)});
}

}  // namespace kq::commands

// MenuCall is defined in this source file and not in a header, so the members of the template that
// need the complete type are instantiated here.
template class kq::bridge::TableFamily<kq::commands::MenuCall>;
