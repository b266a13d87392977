// Arbitrary accelerator text and menu item payloads. The first byte picks the mode; the rest is
// parsed as an accelerator for both platforms and, when it is JSON, used as a menu payload: the
// options of a new node of the kind the low bits name, or (bit 3) the items appended to a new
// menu. Accelerators read the same on both platforms but for the modifiers' meanings and without
// regard to case; a menu call answers exactly once, and the menu it builds describes itself to
// the platform the same way after a trip through that description.
#include <boost/json/parse.hpp>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/arguments.hpp"
#include "commands/menu/accelerator.hpp"
#include "commands/menu/menu_family.hpp"
#include "commands/menu/menu_model.hpp"
#include "native/menu_items.hpp"
#include "outcome.hpp"

// The unit tests' host without a display.
#include "unit/commands/fake_host.hpp"

namespace {

namespace json = boost::json;
using namespace kq;
using native::Accelerator;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The accelerator, or the failure's text.
std::variant<Accelerator, std::string> parse(std::string_view text, Os os) {
  try {
    return commands::parse_accelerator(text, os);
  } catch (const Failure& e) {
    return std::string(e.what());
  }
}

void check_accelerator(std::string_view text) {
  const auto on_linux = parse(text, Os::Linux);
  const auto on_mac = parse(text, Os::MacOS);
  check(on_linux.index() == on_mac.index());
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto shouted = parse(upper, Os::Linux);
  check(shouted.index() == on_linux.index());
  if (const auto* failure = std::get_if<std::string>(&on_linux)) {
    check(failure->starts_with("menu error: ") && *failure == std::get<std::string>(on_mac));
    return;
  }
  const Accelerator& l = std::get<Accelerator>(on_linux);
  const Accelerator& m = std::get<Accelerator>(on_mac);
  check(!l.key.empty() && l.key == m.key && l.shift == m.shift && l.alt == m.alt);
  // Linux has no separate Control; macOS no Super. Ctrl is the primary modifier on Linux and
  // Control on macOS; Cmd is Super on Linux and the primary modifier on macOS.
  check(!l.control && !m.super);
  check(!m.control || l.primary);
  check(!l.super || m.primary);
  check(!l.primary || m.control || m.primary);
  check(!m.primary || l.super || l.primary);
  check(std::get<Accelerator>(shouted) == l);
}

// The fields of an item that its platform description carries back (icons are not among them).
bool same_item(const native::MenuItemDescription& a, const native::MenuItemDescription& b) {
  if (a.kind != b.kind || a.id != b.id || a.label != b.label || a.enabled != b.enabled ||
      a.predefined != b.predefined || a.accelerator != b.accelerator || a.checked != b.checked ||
      a.children.size() != b.children.size())
    return false;
  for (std::size_t i = 0; i < a.children.size(); ++i)
    if (!same_item(a.children[i], b.children[i])) return false;
  return true;
}

void check_description(const commands::MenuNode& node) {
  native::MenuDescription desc;
  if (node.menu_kind() == commands::MenuKind::Menu) {
    desc = node.to_spec();
  } else {
    desc.id = "wrapper";
    desc.items.push_back(node.to_item_spec());
  }
  const native::MenuDescription again = commands::MenuNode::from_spec(desc)->to_spec();
  check(again.id == desc.id && again.items.size() == desc.items.size());
  for (std::size_t i = 0; i < desc.items.size(); ++i)
    check(same_item(again.items[i], desc.items[i]));
}

struct Fixture {
  commands::testing::FakeHost host;

  // Runs one command of a fresh menu family from the main web view; its one answer.
  bridge::InvokeResponse run(commands::MenuFamily& family, std::string command,
                             json::value payload) {
    int answers = 0;
    bridge::InvokeResponse answer;
    bridge::InvokeRequest request;
    request.cmd = "plugin:menu|" + command;
    request.body = std::move(payload);
    family.invoke(bridge::Invocation{std::move(command),
                                     std::move(request),
                                     bridge::Resolver([&](bridge::InvokeResponse response) {
                                       ++answers;
                                       answer = std::move(response);
                                     }),
                                     bridge::Caller{"main", "main"},
                                     {}});
    check(answers == 1);
    return answer;
  }

  // The rid and node a successful "new" answered with ([rid, id]); nothing for a failure.
  std::optional<std::pair<std::uint32_t, std::shared_ptr<commands::MenuNode>>> created(
      const bridge::InvokeResponse& answer) {
    const auto* text = std::get_if<bridge::InvokeResponse::Json>(&answer.result);
    if (!text) return std::nullopt;
    const json::value reference = json::parse(text->text);
    const json::array& pair = reference.as_array();
    check(pair.size() == 2);
    const std::uint32_t rid = bridge::ArgType<std::uint32_t>::decode(pair[0]);
    auto node = host.webview_resources("main")->get_as<commands::MenuNode>(rid);
    check(node && node->id() == pair[1].as_string());
    return std::pair(rid, std::move(node));
  }
};

constexpr std::string_view kKinds[] = {"Menu",    "MenuItem", "Predefined",
                                       "Submenu", "Check",    "Icon"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  check_accelerator(input);

  auto parsed = fuzz::outcome([&] { return bridge::read_json(input); });
  if (!std::holds_alternative<json::value>(parsed)) return 0;
  json::value& value = std::get<json::value>(parsed);

  {
    commands::MenuFamily family(fixture.host, [](const native::MenuDescription&) {});
    const std::string_view kind = kKinds[(mode & 7) % std::size(kKinds)];
    if (mode & 8) {
      const auto menu = fixture.created(
          fixture.run(family, "new", json::object{{"kind", "Menu"}, {"handler", "__CHANNEL__:1"}}));
      check(menu.has_value());
      // Appending may fail part way; what was appended before stays, and describes itself alike.
      (void)fixture.run(family, "append",
                        json::object{{"rid", menu->first}, {"kind", "Menu"}, {"items", value}});
      check_description(*menu->second);
    } else {
      const auto answer = fixture.run(
          family, "new",
          json::object{{"kind", kind}, {"options", value}, {"handler", "__CHANNEL__:1"}});
      if (const auto node = fixture.created(answer)) {
        check(node->second->menu_kind() == commands::parse_menu_kind(kind));
        check_description(*node->second);
      }
    }
  }
  fixture.host.webview_resources("main")->clear();
  fixture.host.port().scripts.clear();
  return 0;
}
