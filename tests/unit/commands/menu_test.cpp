/*
 * Drives the menu command family through its JSON commands, as a page would, and checks three
 * outcomes: the answer, the menu descriptions handed to the install callback, and the scripts sent
 * to the page's port. Tests build nodes with "new", refer to them by the returned resource id, or
 * rid, and mostly install a menu before looking at its description. Clicks are simulated by
 * calling the family directly with an item id. Each test gets a fresh host and family, so rids,
 * installed menus and recorded scripts do not carry over.
 */
#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "commands/menu/menu_family.hpp"
#include "fake_host.hpp"
#include "native/default_menu.hpp"

namespace kq::commands {
namespace {

namespace json = boost::json;

// The helpers here turn a command into a single call. Command errors come back as strings, so a
// test can compare them like ordinary answers.
class MenuTest : public ::testing::Test {
 protected:
  // The answer as JSON, or the error text prefixed with "error: ".
  json::value call(const std::string& command, json::value payload) {
    // Blocks until the family has answered through its resolver, so what the command did before
    // answering can be checked on the next line.
    const bridge::InvokeResponse r = testing::invoke(family, command, std::move(payload));
    if (const auto* e = std::get_if<bridge::InvokeResponse::Error>(&r.result))
      return json::string("error: " + std::string(e->value.as_string()));
    return json::parse(std::get<bridge::InvokeResponse::Json>(r.result).text);
  }
  // A new node: [rid, id].
  json::array make(std::string_view kind, json::object options = {}, int handler = 1) {
    // The handler is a channel reference in text form: handler 42 becomes "__CHANNEL__:42". The
    // number later shows in the script sent for a click, which is how a test tells handlers apart.
    json::value r = call("new", {{"kind", kind},
                                 {"options", std::move(options)},
                                 {"handler", "__CHANNEL__:" + std::to_string(handler)}});
    // Reports a failed "new" with its error text and goes on with an empty array. Indexing that
    // array afterwards is not valid, so look at this message first when a test breaks.
    EXPECT_TRUE(r.is_array()) << r;
    return r.is_array() ? r.as_array() : json::array{};
  }
  // Child ids of a container, in order.
  std::vector<std::string> ids(const json::array& node, std::string_view kind = "Menu") {
    std::vector<std::string> out;
    // Each reference is an array [rid, id, kind], hence index 1 for the id. The kind passed must
    // match the node, so submenus need "Submenu" in place of the default.
    const json::value refs = call("items", {{"rid", node[0]}, {"kind", kind}});
    for (const auto& ref : refs.as_array()) out.emplace_back(ref.as_array()[1].as_string());
    return out;
  }
  std::string error(const std::string& command, json::value payload) {
    // A command that succeeds with a string answer would look like an error here, so use this for
    // calls expected to fail. Other answers come back marked "no error: " and show up in the
    // mismatch.
    json::value r = call(command, std::move(payload));
    return r.is_string() ? std::string(r.as_string()) : "no error: " + json::serialize(r);
  }

  // The order of these members matters: the family is built from the host and its callback writes
  // to installed, so both must be constructed before it and destroyed after it.
  testing::FakeHost host;
  std::vector<native::MenuDescription> installed;
  MenuFamily family{host, [this](const native::MenuDescription& m) { installed.push_back(m); }};
};

// Follows one item from creation to click: without an "id" option it gets a generated one, and
// that id is what the handler's channel receives.
TEST_F(MenuTest, NewMenuItemGetsGeneratedIdAndSendsItOnClick) {
  const json::array item =
      make("MenuItem", {{"text", "&Open"}, {"accelerator", "CmdOrCtrl+O"}}, 42);
  const std::string id(item[1].as_string());
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(call("text", {{"rid", item[0]}, {"kind", "MenuItem"}}), json::value("Open"));

  // An existing item is placed in a menu by its [rid, kind] pair.
  const json::array menu = make("Menu", {{"items", json::array{json::array{item[0], "MenuItem"}}}});
  ASSERT_EQ(call("set_as_app_menu", {{"rid", menu[0]}}), json::value(nullptr));
  ASSERT_EQ(installed.size(), 1u);
  const native::MenuItemDescription& desc = installed[0].items.at(0);
  EXPECT_EQ(desc.kind, native::MenuItemDescription::Kind::Normal);
  // "CmdOrCtrl+O" parses to the primary modifier and the lower-case key "o".
  EXPECT_EQ(desc.accelerator, (native::Accelerator{.primary = true, .key = "o"}));

  family.on_menu_item_activated(id);
  ASSERT_EQ(host.port().scripts.size(), 1u);
  EXPECT_NE(host.port().scripts[0].find("42"), std::string::npos);
  // The script names channel 42, taken from the handler, and carries the item's id as the message.
  EXPECT_NE(host.port().scripts[0].find("channelMessage(42, \"" + id + "\", "), std::string::npos);
  // An unknown id is ignored: the script count stays at 1.
  family.on_menu_item_activated("no-such-item");
  EXPECT_EQ(host.port().scripts.size(), 1u);
}

// One click on a checked item must do three things: turn the stored state to false, install a
// description with the new state, and send one message.
TEST_F(MenuTest, CheckItemFlipsBeforeItsIdIsSent) {
  const json::array check = make("Check", {{"text", "Wrap"}, {"checked", true}, {"id", "wrap"}});
  const json::array menu = make("Menu", {{"items", json::array{json::array{check[0], "Check"}}}});
  call("set_as_app_menu", {{"rid", menu[0]}});
  family.on_menu_item_activated("wrap");
  EXPECT_EQ(call("is_checked", {{"rid", check[0]}}), json::value(false));
  // Reads the newest description, because the one installed first was copied before the click.
  EXPECT_FALSE(installed.back().items.at(0).checked);
  EXPECT_EQ(host.port().scripts.size(), 1u);
}

// A single ampersand is removed and a doubled one becomes one literal ampersand, both on creation
// and in set_text: "Save && &Quit" reads back as "Save & Quit".
TEST_F(MenuTest, AmpersandRuleAppliesToLabels) {
  const json::array item = make("MenuItem", {{"text", "Save && &Quit"}});
  EXPECT_EQ(call("text", {{"rid", item[0]}, {"kind", "MenuItem"}}), json::value("Save & Quit"));
  call("set_text", {{"rid", item[0]}, {"kind", "MenuItem"}, {"text", "&Tom && Jerry"}});
  EXPECT_EQ(call("text", {{"rid", item[0]}, {"kind", "MenuItem"}}), json::value("Tom & Jerry"));
  // A predefined item created without a text takes its label from its kind.
  const json::array copy = make("Predefined", {{"item", "Copy"}});
  EXPECT_EQ(call("text", {{"rid", copy[0]}, {"kind", "Predefined"}}), json::value("Copy"));
}

// An entry in "items" can be a reference or an inline object, whose kind follows from the keys it
// has. The second entry has both "item" and "checked" and still becomes Predefined, so "item" has
// to be tried before "checked". An object with just a text and an id falls through to MenuItem.
TEST_F(MenuTest, ItemPayloadFormsAreTriedInOrder) {
  const json::array existing = make("MenuItem", {{"text", "Old"}, {"id", "old"}});
  const json::array menu = make("Menu");
  const json::array items = {
      json::array{existing[0], "MenuItem"},
      {{"item", "Copy"}, {"text", "Copy it"}, {"checked", true}},
      {{"text", "C"}, {"checked", false}, {"id", "c"}, {"handler", "__CHANNEL__:9"}},
      {{"text", "S"}, {"items", json::array{{{"text", "inner"}, {"id", "in"}}}}, {"id", "s"}},
      {{"text", "I"}, {"icon", "Add"}, {"id", "i"}},
      {{"text", "P"}, {"id", "p"}},
  };
  ASSERT_EQ(call("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", items}}),
            json::value(nullptr));
  const json::array refs = call("items", {{"rid", menu[0]}, {"kind", "Menu"}}).as_array();
  std::vector<std::string> kinds;
  for (const auto& r : refs) kinds.emplace_back(r.as_array()[2].as_string());
  // One kind per entry, in the order given. The reference keeps its kind and, as checked below,
  // its id.
  EXPECT_EQ(kinds, (std::vector<std::string>{"MenuItem", "Predefined", "Check", "Submenu", "Icon",
                                             "MenuItem"}));
  EXPECT_EQ(refs[0].as_array()[1], json::value("old"));

  const json::array predefined = refs[1].as_array();
  // A text given with a predefined item wins over the default label "Copy".
  EXPECT_EQ(call("text", {{"rid", predefined[0]}, {"kind", "Predefined"}}), json::value("Copy it"));
  const json::array submenu = refs[3].as_array();
  EXPECT_EQ(ids(submenu, "Submenu"), std::vector<std::string>{"in"});

  // The nested handler is recorded under the nested item's id.
  family.on_menu_item_activated("c");  // not installed anywhere: no check to flip
  ASSERT_EQ(host.port().scripts.size(), 1u);
  EXPECT_NE(host.port().scripts[0].find("\"c\""), std::string::npos);

  // An object with only an "id" fits none of the forms, and the error names the argument and the
  // command.
  EXPECT_EQ(error("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {{{"id", "x"}}}}}),
            "error: invalid args `items` for command `append`: data did not match any variant of "
            "the menu item payload forms");
}

// The three ways of adding keep the order of the given list. From a, b, prepending x, y gives x,
// y, a, b, and inserting 1, 2, 3 at position 1 gives x, 1, 2, 3, y, a, b.
TEST_F(MenuTest, AppendPrependInsertKeepGivenOrder) {
  const json::array menu = make("Menu");
  auto payloads = [](std::initializer_list<std::string_view> names) {
    json::array out;
    for (auto n : names) out.push_back(json::object{{"text", n}, {"id", n}});
    return out;
  };
  call("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", payloads({"a", "b"})}});
  call("prepend", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", payloads({"x", "y"})}});
  call("insert",
       {{"rid", menu[0]}, {"kind", "Menu"}, {"items", payloads({"1", "2", "3"})}, {"position", 1}});
  EXPECT_EQ(ids(menu), (std::vector<std::string>{"x", "1", "2", "3", "y", "a", "b"}));

  // Removal by position answers with a reference to the removed item, so a page can go on using
  // it. A position past the end, 99 here, answers null and is not an error.
  const json::value removed =
      call("remove_at", {{"rid", menu[0]}, {"kind", "Menu"}, {"position", 0}});
  EXPECT_EQ(removed.as_array()[1], json::value("x"));
  EXPECT_EQ(removed.as_array()[2], json::value("MenuItem"));
  EXPECT_EQ(call("remove_at", {{"rid", menu[0]}, {"kind", "Menu"}, {"position", 99}}),
            json::value(nullptr));

  // The rid from "get" is enough to remove the child, though the item was created inline and its
  // rid was never handed out before. It still resolves after the removal, so the second "remove"
  // fails for not being a child rather than for an invalid rid.
  const json::value got = call("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "a"}});
  call("remove", {{"rid", menu[0]}, {"kind", "Menu"}, {"item", {got.as_array()[0], "MenuItem"}}});
  EXPECT_EQ(ids(menu), (std::vector<std::string>{"1", "2", "3", "y", "b"}));
  EXPECT_EQ(error("remove",
                  {{"rid", menu[0]}, {"kind", "Menu"}, {"item", {got.as_array()[0], "MenuItem"}}}),
            "error: menu error: This menu item is not a child of this `Menu` or `Submenu`");

  // A failure stops the loop; earlier items stay.
  json::array mixed = payloads({"k"});
  // "Ctrl+" ends in an empty key token and cannot be parsed. The item after it would be valid, and
  // its absence shows that the loop stopped.
  mixed.push_back(json::object{{"text", "bad"}, {"accelerator", "Ctrl+"}});
  mixed.push_back(json::object{{"text", "never"}, {"id", "never"}});
  EXPECT_EQ(error("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", mixed}}),
            "error: menu error: Found empty token while parsing accelerator: Ctrl+");
  EXPECT_EQ(ids(menu).back(), "k");
}

// Each listing hands out a new rid for the same item, so compare items by id and not by rid.
// Lookup by id covers direct children only: "g", inside submenu "s", is not found from the menu.
TEST_F(MenuTest, ItemsAndGetHandOutNewRidsAndSkipGrandchildren) {
  const json::array menu =
      make("Menu",
           {{"items", {{{"text", "S"}, {"id", "s"}, {"items", {{{"text", "g"}, {"id", "g"}}}}}}}});
  const json::value first = call("items", {{"rid", menu[0]}, {"kind", "Menu"}});
  const json::value second = call("items", {{"rid", menu[0]}, {"kind", "Menu"}});
  EXPECT_EQ(first.as_array()[0].as_array()[1], second.as_array()[0].as_array()[1]);
  EXPECT_NE(first.as_array()[0].as_array()[0], second.as_array()[0].as_array()[0]);
  EXPECT_EQ(call("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "g"}}), json::value(nullptr));
  EXPECT_TRUE(call("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "s"}}).is_array());
}

// A table of calls that must fail, each with its exact message. A kind the command does not
// support gives the unexpected-kind error, while a supported kind that does not match the node
// behind the rid is reported as an invalid rid, just like a rid that does not exist.
TEST_F(MenuTest, KindsAndRidsAreChecked) {
  const json::array item = make("MenuItem", {{"text", "a"}});
  const json::array predefined = make("Predefined", {{"item", "Paste"}});
  const json::array menu = make("Menu");
  // The payload is sent as it stands, and message includes the "error: " prefix that call() adds.
  struct Case {
    std::string command;
    json::value payload;
    std::string message;
  };
  const std::string unexpected = "error: unexpected menu item kind";
  // The set_accelerator case with "Submenu" passes the rid of a MenuItem and expects the kind
  // error, so the kind is refused before the mismatch with the node matters. The case with rid 7
  // relies on no node created here having that rid; keep this in mind when adding nodes above.
  const Case cases[] = {
      {"is_enabled", {{"rid", predefined[0]}, {"kind", "Predefined"}}, unexpected},
      {"set_accelerator",
       {{"rid", item[0]}, {"kind", "Submenu"}, {"accelerator", "A"}},
       unexpected},
      {"append", {{"rid", item[0]}, {"kind", "MenuItem"}, {"items", json::array{}}}, unexpected},
      {"set_icon", {{"rid", item[0]}, {"kind", "MenuItem"}, {"icon", nullptr}}, unexpected},
      {"append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {{menu[0], "Menu"}}}}, unexpected},
      {"text",
       {{"rid", item[0]}, {"kind", "Check"}},
       "error: The resource id " + std::to_string(item[0].as_int64()) + " is invalid."},
      {"text", {{"rid", 7}, {"kind", "MenuItem"}}, "error: The resource id 7 is invalid."},
      {"set_as_app_menu",
       {{"rid", item[0]}},
       "error: The resource id " + std::to_string(item[0].as_int64()) + " is invalid."},
      {"text",
       {{"rid", item[0]}, {"kind", "Tray"}},
       "error: invalid args `kind` for command `text`: invalid value: string \"Tray\", expected a "
       "menu item kind"},
      {"new",
       {{"kind", "Menu"}},
       "error: invalid args `handler` for command `new`: command new missing required key handler"},
      {"new",
       {{"kind", "Predefined"}, {"handler", "__CHANNEL__:1"}},
       "error: menu error: a Predefined item needs an \"item\" option naming its kind"},
      {"set_accelerator",
       {{"rid", item[0]}, {"kind", "MenuItem"}, {"accelerator", "A+Shift"}},
       "error: menu error: Invalid accelerator format: \"A+Shift\", an accelerator should have the "
       "modifiers first and only one main key, for example: \"Shift + Alt + K\""},
      {"new",
       {{"kind", "Icon"}, {"options", {{"icon", "/tmp/x.png"}}}, {"handler", "__CHANNEL__:1"}},
       "error: expected RGBA image data, found a file path"},
  };
  // Streams the command name so that a failure tells which row it came from.
  for (const Case& c : cases) EXPECT_EQ(error(c.command, c.payload), c.message) << c.command;
}

// Changing an item of the installed menu must reach the desktop without another set_as_app_menu.
// That is why each check after a setter reads installed.back(), the newest description.
TEST_F(MenuTest, PropertiesRoundTrip) {
  const json::array item = make("Icon", {{"text", "i"}, {"icon", "Home"}, {"enabled", false}});
  EXPECT_EQ(call("is_enabled", {{"rid", item[0]}, {"kind", "Icon"}}), json::value(false));
  call("set_enabled", {{"rid", item[0]}, {"kind", "Icon"}, {"enabled", true}});
  EXPECT_EQ(call("is_enabled", {{"rid", item[0]}, {"kind", "Icon"}}), json::value(true));
  // The inner pair starts with a number, so Boost.JSON reads these braces as an array holding one
  // [rid, kind] pair. Had it started with a string, the braces would have made an object.
  const json::array menu = make("Menu", {{"items", {{item[0], "Icon"}}}});
  call("set_as_app_menu", {{"rid", menu[0]}});
  // The icon name "Home" from the page arrives as "go-home" in the description. A null icon clears
  // it, as a null accelerator does further down.
  EXPECT_EQ(installed.back().items.at(0).icon_name, "go-home");
  call("set_icon", {{"rid", item[0]}, {"kind", "Icon"}, {"icon", nullptr}});
  EXPECT_EQ(installed.back().items.at(0).icon_name, std::nullopt);
  call("set_accelerator", {{"rid", item[0]}, {"kind", "Icon"}, {"accelerator", "Shift+F5"}});
  EXPECT_EQ(installed.back().items.at(0).accelerator,
            (native::Accelerator{.shift = true, .key = "F5"}));
  call("set_accelerator", {{"rid", item[0]}, {"kind", "Icon"}, {"accelerator", nullptr}});
  EXPECT_EQ(installed.back().items.at(0).accelerator, std::nullopt);
}

// The app menu and the window menu are separate slots, and setting either answers with a reference
// to the menu it replaces, or null if there was none. Only the app menu reaches the install
// callback.
TEST_F(MenuTest, AppMenuAndWindowMenuHandBackThePreviousOne) {
  // Adopting records a menu as the current one without installing it: the single entry in
  // installed further down comes from set_as_app_menu.
  family.adopt_app_menu(native::default_menu("KarvelQorva", native::kThisOs));
  const json::array menu = make(
      "Menu",
      {{"items", {{{"text", "Help"}, {"id", "__orvane_help_menu__"}, {"items", json::array{}}}}}});
  const json::value previous = call("set_as_app_menu", {{"rid", menu[0]}});
  ASSERT_TRUE(previous.is_array());
  // The default menu, its empty Help menu included, on every platform.
  const std::vector<std::string> submenus = ids(previous.as_array());
  // Asserted rather than expected, because the next lines index up to 5.
  ASSERT_EQ(submenus.size(), 6u);
  EXPECT_EQ(submenus[4], native::kWindowMenuId);
  EXPECT_EQ(submenus[5], native::kHelpMenuId);
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].items.at(0).id, native::kHelpMenuId);
  EXPECT_EQ(installed[0].items.at(0).kind, native::MenuItemDescription::Kind::Submenu);

  EXPECT_EQ(call("set_as_window_menu", {{"rid", menu[0]}}), json::value(nullptr));
  // An unknown window label answers null and raises no error.
  EXPECT_EQ(call("set_as_window_menu", {{"rid", menu[0]}, {"window", "nowhere"}}),
            json::value(nullptr));
  // The reference handed back for the old app menu is a working rid, used here as the new window
  // menu. The answer is the menu set two calls earlier.
  const json::value again = call("set_as_window_menu", {{"rid", previous.as_array()[0]}});
  EXPECT_EQ(again.as_array()[1], menu[1]);
  EXPECT_EQ(installed.size(), 1u);

  // Builds another default menu and returns it without installing it, so the count stays at 1.
  const json::value fresh = call("create_default", json::object{});
  EXPECT_EQ(ids(fresh.as_array()).back(), native::kHelpMenuId);
  EXPECT_EQ(installed.size(), 1u);
  // What a page reads of it: the title and no items.
  const json::value refs = call("items", {{"rid", fresh.as_array()[0]}, {"kind", "Menu"}});
  const json::array help = refs.as_array().back().as_array();
  EXPECT_EQ(call("text", {{"rid", help[0]}, {"kind", "Submenu"}}), json::value("Help"));
  EXPECT_TRUE(ids(help, "Submenu").empty());
}

// Physical positions are divided by the scale factor of the target window, while logical ones pass
// unchanged. At scale 2 the physical point 40, 10 becomes 20, 5, and the logical point 1.5, 2
// stays as it is.
TEST_F(MenuTest, PopupShowsTheMenuInTheTargetWindow) {
  host.fake_window().scale_ = 2;
  const json::array menu = make("Menu", {{"items", {{{"text", "p"}, {"id", "p"}}}}});
  call("popup", {{"rid", menu[0]}, {"kind", "Menu"}});
  call("popup",
       {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"Physical", {{"x", 40}, {"y", 10}}}}}});
  call("popup",
       {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 1.5}, {"y", 2}}}}}});
  // No such window, so nothing is shown: four calls leave three popups.
  call("popup", {{"rid", menu[0]}, {"kind", "Menu"}, {"window", "nowhere"}});
  const auto& popups = host.fake_platform().popups;
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[0].window, "main");
  // Without "at" the position stays empty, which leaves the placement to the platform.
  EXPECT_EQ(popups[0].position, std::nullopt);
  EXPECT_EQ(popups[0].menu.items.at(0).id, "p");
  EXPECT_EQ(popups[1].position, std::pair(20.0, 5.0));
  EXPECT_EQ(popups[2].position, std::pair(1.5, 2.0));
}

// Arguments are reported in the order each command declares them; "position" belongs to insert
// alone, and the menu is looked up after every argument has been read.
TEST_F(MenuTest, ArgumentErrorsComeInTheDeclaredOrder) {
  const json::array menu = make("Menu");
  // Both rid and kind are wrong here, and only the rid is reported, as it is read first.
  EXPECT_EQ(
      error("insert", {{"rid", "x"}, {"kind", 5}}),
      "error: invalid args `rid` for command `insert`: invalid type: string \"x\", expected u32");
  // Three arguments are unusable: the rid names nothing, "items" is not a list and "position" is
  // not a number. The type error of "items" is the one reported, so the failed lookup must not
  // come earlier.
  EXPECT_EQ(
      error("insert", {{"rid", 999}, {"kind", "Menu"}, {"items", 1}, {"position", "x"}}),
      "error: invalid args `items` for command `insert`: invalid type: integer `1`, expected a "
      "sequence");
  EXPECT_EQ(
      error("insert",
            {{"rid", 999}, {"kind", "Menu"}, {"items", json::array{}}, {"position", "x"}}),
      "error: invalid args `position` for command `insert`: invalid type: string \"x\", expected "
      "u64");
  // With all arguments readable, the lookup finally runs and reports the unknown rid.
  EXPECT_EQ(
      error("insert", {{"rid", 999}, {"kind", "Menu"}, {"items", json::array{}}, {"position", 0}}),
      "error: The resource id 999 is invalid.");
  // The same bad "position" does no harm to append, which does not read it.
  EXPECT_EQ(call("append",
                 {{"rid", menu[0]}, {"kind", "Menu"}, {"items", json::array{}}, {"position", "x"}}),
            json::value(nullptr));
  // The order holds for set_text as well: the wrong type of "text" is reported although rid 999
  // does not exist.
  EXPECT_EQ(
      error("set_text", {{"rid", 999}, {"kind", "Check"}, {"text", 5}}),
      "error: invalid args `text` for command `set_text`: invalid type: integer `5`, expected a "
      "string");
}

}  // namespace
}  // namespace kq::commands
