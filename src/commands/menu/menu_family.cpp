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

constexpr std::initializer_list<MenuKind> kAllKinds = {MenuKind::Menu,       MenuKind::MenuItem,
                                                       MenuKind::Predefined, MenuKind::Submenu,
                                                       MenuKind::Check,      MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kContainers = {MenuKind::Menu, MenuKind::Submenu};
constexpr std::initializer_list<MenuKind> kLabelled = {
    MenuKind::MenuItem, MenuKind::Submenu, MenuKind::Predefined, MenuKind::Check, MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kEnablable = {MenuKind::MenuItem, MenuKind::Submenu,
                                                        MenuKind::Check, MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kWithKeys = {MenuKind::MenuItem, MenuKind::Check,
                                                       MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kWithIcons = {MenuKind::Icon, MenuKind::Submenu};

}  // namespace

// One call of a menu command: its arguments and the caller's resource table.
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
    auto t = host.webview_resources(caller().webview_label);
    auto node = t ? t->get_as<MenuNode>(rid) : nullptr;
    if (!node || (kind && node->menu_kind() != *kind)) throw Failure(invalid_resource_message(rid));
    return node;
  }
  MenuKind kind(std::initializer_list<MenuKind> accepted) const {
    const json::value& v = args().required_value("kind");
    if (!v.is_string()) throw args().error("kind", bridge::invalid_type(v, "a string").what());
    auto kind = parse_menu_kind(v.get_string());
    if (!kind)
      throw args().error(
          "kind", "invalid value: " + bridge::describe_json(v) + ", expected a menu item kind");
    for (MenuKind k : accepted)
      if (k == *kind) return k;
    throw Failure(std::string(kUnexpectedKind));
  }
  json::value node_ref(const std::shared_ptr<MenuNode>& node) const {
    const std::uint32_t rid = table().add(node);
    return json::array{rid, json::string(node->id())};
  }
  json::value item_ref(const std::shared_ptr<MenuNode>& node) const {
    const std::uint32_t rid = table().add(node);
    return json::array{rid, json::string(node->id()), json::string(node->kind())};
  }

  MenuFamily& family;
  Host& host;
};

MenuFamily::MenuFamily(Host& host,
                       std::function<void(const native::MenuDescription&)> install_app_menu)
    : host_(host), install_app_menu_(std::move(install_app_menu)) {}

template <json::value (MenuFamily::*Command)(MenuCall&)>
json::value MenuFamily::run(MenuCall& call) {
  return (call.family.*Command)(call);
}

MenuCall MenuFamily::make_call(bridge::Invocation& invocation) {
  return MenuCall(*this, host_, invocation);
}

const bridge::CommandTable<MenuCall>& MenuFamily::table() const {
  static const bridge::CommandTable<MenuCall> table(
      {
          {"new", run<&MenuFamily::cmd_new>, {}, /*image_data=*/true},
          {"append", run<&MenuFamily::cmd_add>, {}, /*image_data=*/true},
          {"prepend", run<&MenuFamily::cmd_add>, {}, /*image_data=*/true},
          {"insert", run<&MenuFamily::cmd_add>, {}, /*image_data=*/true},
          {"remove", run<&MenuFamily::cmd_remove>},
          {"remove_at", run<&MenuFamily::cmd_remove_at>},
          {"items", run<&MenuFamily::cmd_items>},
          {"get", run<&MenuFamily::cmd_get>},
          {"popup", run<&MenuFamily::cmd_popup>},
          {"create_default", run<&MenuFamily::cmd_create_default>},
          {"set_as_app_menu", run<&MenuFamily::cmd_set_as_app_menu>},
          {"set_as_window_menu", run<&MenuFamily::cmd_set_as_window_menu>},
          {"set_as_windows_menu_for_nsapp", run<&MenuFamily::cmd_register_submenu>},
          {"set_as_help_menu_for_nsapp", run<&MenuFamily::cmd_register_submenu>},
          {"text", run<&MenuFamily::cmd_text>},
          {"set_text", run<&MenuFamily::cmd_set_text>},
          {"is_enabled", run<&MenuFamily::cmd_is_enabled>},
          {"set_enabled", run<&MenuFamily::cmd_set_enabled>},
          {"set_accelerator", run<&MenuFamily::cmd_set_accelerator>},
          {"is_checked", run<&MenuFamily::cmd_is_checked>},
          {"set_checked", run<&MenuFamily::cmd_set_checked>},
          {"set_icon", run<&MenuFamily::cmd_set_icon>, {}, /*image_data=*/true},
      },
      bridge::Thread::Main);
  return table;
}

std::string MenuFamily::app_name() const {
  return host_.context().package_info.name;
}

void MenuFamily::record_channel(MenuCall& c, const std::string& id, commands::ChannelId channel) {
  channels_.set(id, commands::Channel(channel.callback, host_.find(c.caller().webview_label),
                                      host_.channel_data(), c.document()));
}

MenuIcon MenuFamily::icon_value(MenuCall& c, std::string_view key, const json::value& value) {
  if (value.is_string() && is_system_image_name(value.get_string()))
    return MenuIcon{std::string(value.get_string()), nullptr};
  try {
    return MenuIcon{std::nullopt, resolve_image_arg(host_, value, c.caller())};
  } catch (const bridge::ArgReason& reason) {
    throw c.args().error(key, reason.what());
  }
}

std::shared_ptr<MenuNode> MenuFamily::existing_item(MenuCall& c, const json::value& reference) {
  const auto ref = item_reference(reference);
  if (ref->second == MenuKind::Menu) throw Failure(std::string(kUnexpectedKind));
  return c.lookup(ref->first, ref->second);
}

std::shared_ptr<MenuNode> MenuFamily::build_item(MenuCall& c, std::string_view key,
                                                 const json::value& payload) {
  if (item_reference(payload)) return existing_item(c, payload);
  const json::object* o = payload.if_object();
  auto make = [&](MenuKind kind, MenuNode::Init init) {
    return std::make_shared<MenuNode>(kind, std::move(init), app_name());
  };
  if (o != nullptr) {
    // predefined
    if (const json::value* item = field(*o, "item")) {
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
    const bool clickable =
        common && optional_string(*o, "accelerator") && optional_channel(*o, "handler");
    auto base = [&] {
      MenuNode::Init init;
      init.id = string_of(*o, "id");
      init.text = string_of(*o, "text");
      init.enabled = bool_of(*o, "enabled", true);
      return init;
    };
    auto clicked = [&](MenuKind kind, MenuNode::Init init) {
      init.accelerator = accelerator_of(string_of(*o, "accelerator"));
      auto node = make(kind, std::move(init));
      if (auto handler = string_of(*o, "handler"))
        record_channel(c, node->id(), {*commands::parse_channel_id(*handler)});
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
    if (common && items != nullptr && items->is_array()) {
      MenuNode::Init init = base();
      if (icon != nullptr) init.icon = icon_value(c, key, *icon);
      auto submenu = make(MenuKind::Submenu, std::move(init));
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
  throw c.args().error(key, "data did not match any variant of the menu item payload forms");
}

// --- Commands -------------------------------------------------------------------------------

json::value MenuFamily::cmd_new(MenuCall& c) {
  const MenuKind kind = c.kind(kAllKinds);
  const json::value* options_value = c.args().optional_value("options");
  const auto handler = c.args().required<commands::ChannelId>("handler");
  static const json::object kEmpty;
  if (options_value && !options_value->is_object())
    throw c.args().error("options", bridge::invalid_type(*options_value, "a map").what());
  const json::object& o = options_value ? options_value->get_object() : kEmpty;

  auto bad = [&](std::string_view expected, const json::value& v) {
    return c.args().error("options", bridge::invalid_type(v, expected).what());
  };
  for (std::string_view k : {"id", "text", "accelerator"})
    if (!optional_string(o, k)) throw bad("a string", o.at(k));
  for (std::string_view k : {"enabled", "checked"})
    if (!optional_bool(o, k)) throw bad("a boolean", o.at(k));
  if (const json::value* items = field(o, "items"); items && !items->is_array())
    throw bad("a sequence", *items);
  std::optional<PredefinedValue> predefined;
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
  if (kind == MenuKind::MenuItem || kind == MenuKind::Check || kind == MenuKind::Icon)
    init.accelerator = accelerator_of(string_of(o, "accelerator"));
  if (kind == MenuKind::Icon || kind == MenuKind::Submenu) {
    if (const json::value* icon = field(o, "icon")) init.icon = icon_value(c, "options", *icon);
  }
  auto node = std::make_shared<MenuNode>(kind, std::move(init), app_name());
  if (node->is_container()) {
    if (const json::value* items = field(o, "items")) {
      for (const json::value& child : items->get_array())
        if (!node->append(build_item(c, "options", child))) throw Failure(std::string(kNoCycles));
    }
  }
  json::value answer = c.node_ref(node);
  record_channel(c, node->id(), handler);
  return answer;
}

json::value MenuFamily::cmd_add(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kContainers);
  const json::value& items = c.args().required_value("items");
  if (!items.is_array())
    throw c.args().error("items", bridge::invalid_type(items, "a sequence").what());
  const std::string_view command = c.args().command();
  std::size_t position = command == "prepend" ? 0 : static_cast<std::size_t>(-1);
  if (command == "insert")
    position = static_cast<std::size_t>(c.args().required<std::uint64_t>("position"));
  auto container = c.lookup(rid, kind);
  try {
    for (const json::value& payload : items.get_array()) {
      if (!container->insert(position, build_item(c, "items", payload)))
        throw Failure(std::string(kNoCycles));
      if (command != "append") ++position;
    }
  } catch (...) {
    refresh_app_menu(container.get());
    throw;
  }
  refresh_app_menu(container.get());
  return nullptr;
}

json::value MenuFamily::cmd_remove(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kContainers);
  const json::value& item = c.args().required_value("item");
  if (!item_reference(item))
    throw c.args().error("item", "invalid value: " + bridge::describe_json(item) +
                                     ", expected a menu item reference [rid, kind]");
  auto container = c.lookup(rid, kind);
  auto child = existing_item(c, item);
  if (!container->remove(*child)) throw Failure(std::string(kNotAChild));
  refresh_app_menu(container.get());
  return nullptr;
}

json::value MenuFamily::cmd_remove_at(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kContainers);
  const auto position = c.args().required<std::uint64_t>("position");
  auto container = c.lookup(rid, kind);
  auto child = container->remove_at(static_cast<std::size_t>(position));
  if (!child) return nullptr;
  refresh_app_menu(container.get());
  return c.item_ref(child);
}

json::value MenuFamily::cmd_items(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kContainers);
  json::array out;
  for (const auto& child : c.lookup(rid, kind)->children()) out.push_back(c.item_ref(child));
  return out;
}

json::value MenuFamily::cmd_get(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kContainers);
  const auto id = c.args().required<std::string>("id");
  auto child = c.lookup(rid, kind)->child_with_id(id);
  return child ? c.item_ref(child) : json::value(nullptr);
}

json::value MenuFamily::cmd_popup(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kContainers);
  const auto window_label = c.args().optional<std::string>("window");
  const auto position = c.args().optional<PositionArg>("at");
  auto menu = c.lookup(rid, kind);
  const std::string label = window_label.value_or(c.caller().window_label);
  auto window = host_.window(label);
  if (!window) return nullptr;
  std::optional<std::pair<double, double>> at;
  if (position) {
    const native::LogicalPosition logical = position->to_logical(window->scale_factor());
    at.emplace(logical.x, logical.y);
  }
  {
    std::lock_guard lock(mutex_);
    popup_menu_ = menu;
  }
  const native::MenuDescription desc = menu->to_spec();
  host_.platform().popup_menu(label, desc, at);
  return nullptr;
}

json::value MenuFamily::cmd_create_default(MenuCall& c) {
  return c.node_ref(MenuNode::from_spec(native::default_menu(app_name(), kThisOs)));
}

json::value MenuFamily::cmd_set_as_app_menu(MenuCall& c) {
  auto menu = c.lookup(c.args().required<std::uint32_t>("rid"), MenuKind::Menu);
  std::shared_ptr<MenuNode> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(app_menu_, menu);
  }
  install(menu);
  return previous ? c.node_ref(previous) : json::value(nullptr);
}

json::value MenuFamily::cmd_set_as_window_menu(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const auto window_label = c.args().optional<std::string>("window");
  auto menu = c.lookup(rid, MenuKind::Menu);
  const std::string label = window_label.value_or(c.caller().window_label);
  if (!host_.window(label)) return nullptr;
  std::shared_ptr<MenuNode> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(window_menus_[label], menu);
  }
  return previous ? c.node_ref(previous) : json::value(nullptr);
}

json::value MenuFamily::cmd_register_submenu(MenuCall& c) {
  // The desktop has no application-wide Window or Help menu to register with.
  c.lookup(c.args().required<std::uint32_t>("rid"), MenuKind::Submenu);
  return nullptr;
}

json::value MenuFamily::cmd_text(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kLabelled);
  return json::string(c.lookup(rid, kind)->text());
}

json::value MenuFamily::cmd_set_text(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kLabelled);
  const auto text = c.args().required<std::string>("text");
  auto node = c.lookup(rid, kind);
  node->set_text(text);
  refresh_app_menu(node.get());
  return nullptr;
}

json::value MenuFamily::cmd_is_enabled(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kEnablable);
  return c.lookup(rid, kind)->enabled();
}

json::value MenuFamily::cmd_set_enabled(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kEnablable);
  const bool enabled = c.args().required<bool>("enabled");
  auto node = c.lookup(rid, kind);
  node->set_enabled(enabled);
  refresh_app_menu(node.get());
  return nullptr;
}

json::value MenuFamily::cmd_set_accelerator(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kWithKeys);
  const auto text = c.args().optional<std::string>("accelerator");
  auto node = c.lookup(rid, kind);
  node->set_accelerator(accelerator_of(text));
  refresh_app_menu(node.get());
  return nullptr;
}

json::value MenuFamily::cmd_is_checked(MenuCall& c) {
  return c.lookup(c.args().required<std::uint32_t>("rid"), MenuKind::Check)->checked();
}

json::value MenuFamily::cmd_set_checked(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const bool checked = c.args().required<bool>("checked");
  auto node = c.lookup(rid, MenuKind::Check);
  node->set_checked(checked);
  refresh_app_menu(node.get());
  return nullptr;
}

json::value MenuFamily::cmd_set_icon(MenuCall& c) {
  const auto rid = c.args().required<std::uint32_t>("rid");
  const MenuKind kind = c.kind(kWithIcons);
  const json::value* icon = c.args().optional_value("icon");
  auto node = c.lookup(rid, kind);
  node->set_icon(icon ? icon_value(c, "icon", *icon) : MenuIcon{});
  refresh_app_menu(node.get());
  return nullptr;
}

// --- The application menu and clicks --------------------------------------------------------

void MenuFamily::adopt_app_menu(const native::MenuDescription& menu) {
  auto node = MenuNode::from_spec(menu);
  std::lock_guard lock(mutex_);
  app_menu_ = std::move(node);
}

void MenuFamily::install(const std::shared_ptr<MenuNode>& menu) {
  const native::MenuDescription desc = menu->to_spec();
  if (install_app_menu_) install_app_menu_(desc);
}

void MenuFamily::refresh_app_menu(const MenuNode* changed) {
  std::shared_ptr<MenuNode> app;
  {
    std::lock_guard lock(mutex_);
    app = app_menu_;
  }
  if (app && (changed == nullptr || app->contains(*changed))) install(app);
}

void MenuFamily::on_menu_item_activated(const std::string& id) {
  std::shared_ptr<MenuNode> app, popup;
  {
    std::lock_guard lock(mutex_);
    app = app_menu_;
    popup = popup_menu_;
  }
  std::shared_ptr<MenuNode> item = app ? app->find(id) : nullptr;
  if (!item && popup) item = popup->find(id);
  if (item && item->menu_kind() == MenuKind::Check) {
    item->toggle_checked();
    refresh_app_menu(item.get());
  }
  if (auto channel = channels_.find(id))
    channel->send(bridge::InvokeResponse::Json{bridge::json_string_literal(id)});
}

}  // namespace kq::commands

template class kq::bridge::TableFamily<kq::commands::MenuCall>;
