#include "native/default_menu.hpp"

#include <gtest/gtest.h>

namespace kq::native {
namespace {

std::string describe(const Accelerator& a) {
  std::string s;
  if (a.primary) s += "Primary+";
  if (a.control) s += "Ctrl+";
  if (a.alt) s += "Alt+";
  if (a.shift) s += "Shift+";
  if (a.super) s += "Super+";
  return s + a.key;
}

// One row per item: submenu title, item label, kind, accelerator on macOS, accelerator on Linux.
struct Row {
  std::string_view submenu, label;
  PredefinedKind kind;
  std::string_view macos, linux_keys;
};

TEST(DefaultMenu, SubmenusItemsAndAcceleratorsPerOs) {
  using K = PredefinedKind;
  const Row rows[] = {
      {"KarvelQorva", "About KarvelQorva", K::About, "", ""},
      {"KarvelQorva", "", K::Separator, "", ""},
      {"KarvelQorva", "Services", K::Services, "", ""},
      {"KarvelQorva", "", K::Separator, "", ""},
      {"KarvelQorva", "Hide KarvelQorva", K::Hide, "Primary+h", ""},
      {"KarvelQorva", "Hide Others", K::HideOthers, "Primary+Alt+h", "Primary+Alt+h"},
      {"KarvelQorva", "", K::Separator, "", ""},
      {"KarvelQorva", "Quit KarvelQorva", K::Quit, "Primary+q", "Primary+q"},
      {"File", "Close Window", K::CloseWindow, "Primary+w", "Primary+w"},
      {"Edit", "Undo", K::Undo, "Primary+z", "Primary+z"},
      {"Edit", "Redo", K::Redo, "Primary+Shift+z", "Primary+Shift+z"},
      {"Edit", "", K::Separator, "", ""},
      {"Edit", "Cut", K::Cut, "Primary+x", "Primary+x"},
      {"Edit", "Copy", K::Copy, "Primary+c", "Primary+c"},
      {"Edit", "Paste", K::Paste, "Primary+v", "Primary+v"},
      {"Edit", "Select All", K::SelectAll, "Primary+a", "Primary+a"},
      {"View", "Toggle Full Screen", K::Fullscreen, "Primary+Ctrl+f", "F11"},
      {"Window", "Minimize", K::Minimize, "Primary+m", "Primary+m"},
      {"Window", "Zoom", K::Maximize, "", ""},
      {"Window", "", K::Separator, "", ""},
      {"Window", "Close Window", K::CloseWindow, "Primary+w", "Primary+w"},
  };
  for (Os os : {Os::MacOS, Os::Linux}) {
    const MenuDescription menu = default_menu(" KarvelQorva ", os);
    std::vector<std::string> titles;
    std::size_t row = 0;
    for (const MenuItemDescription& sub : menu.items) {
      EXPECT_EQ(sub.kind, MenuItemDescription::Kind::Submenu);
      titles.push_back(sub.label);
      for (const MenuItemDescription& item : sub.children) {
        ASSERT_LT(row, std::size(rows));
        const Row& r = rows[row++];
        EXPECT_EQ(std::string_view(sub.label).find(r.submenu) != std::string_view::npos, true);
        EXPECT_EQ(item.kind, MenuItemDescription::Kind::Predefined);
        EXPECT_EQ(item.predefined, r.kind);
        EXPECT_EQ(item.label, r.label);
        const std::string_view want = os == Os::MacOS ? r.macos : r.linux_keys;
        EXPECT_EQ(item.accelerator ? describe(*item.accelerator) : "", want) << r.label;
        EXPECT_TRUE(item.enabled);
      }
    }
    EXPECT_EQ(row, std::size(rows));
    // The same submenus on every platform: a page reads one default menu, its empty Help menu
    // included (macOS fills it with its search field; the GTK menu bar leaves it out).
    EXPECT_EQ(titles, (std::vector<std::string>{" KarvelQorva ", "File", "Edit", "View", "Window",
                                                "Help"}));
    ASSERT_EQ(menu.items.size(), 6u);
    EXPECT_EQ(menu.items[4].id, kWindowMenuId);
    EXPECT_EQ(menu.items[5].id, kHelpMenuId);
    EXPECT_TRUE(menu.items[5].children.empty());
  }
}

TEST(DefaultMenu, GeneratedIdsAreDistinctDecimalCounters) {
  const MenuDescription a = default_menu("A", Os::Linux);
  const MenuDescription b = default_menu("A", Os::Linux);
  EXPECT_LT(std::stoull(a.id), std::stoull(b.id));
  EXPECT_NE(a.items[0].children[0].id, b.items[0].children[0].id);
}

TEST(DefaultMenu, MnemonicMarkers) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"&Copy", "Copy"}, {"Cu&t", "Cut"}, {"Salt && Pepper", "Salt & Pepper"},
      {"a&&&b", "a&b"},  {"&", ""},       {"&&", "&"},
      {"plain", "plain"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_mnemonic(in), out) << in;
}

// A menu enables its items itself only when it holds a disabled submenu, which the toolkit's
// automatic enabling would show enabled; disabled plain items and submenus deeper down do not
// count.
TEST(DefaultMenu, MenusWithADisabledSubmenuEnableTheirItemsThemselves) {
  using Kind = MenuItemDescription::Kind;
  const auto item = [](Kind kind, bool enabled, std::vector<MenuItemDescription> children = {}) {
    MenuItemDescription out;
    out.kind = kind;
    out.enabled = enabled;
    out.children = std::move(children);
    return out;
  };
  const MenuItemDescription nested = item(Kind::Submenu, true, {item(Kind::Submenu, false)});
  const struct {
    std::vector<MenuItemDescription> items;
    bool itself;
  } cases[] = {
      {{}, false},
      {{item(Kind::Normal, false), item(Kind::Check, false), item(Kind::Submenu, true)}, false},
      {{item(Kind::Normal, true), item(Kind::Submenu, false)}, true},
      {{nested}, false},
      {nested.children, true},
  };
  for (const auto& c : cases) EXPECT_EQ(enables_items_itself(c.items), c.itself);
}

}  // namespace
}  // namespace kq::native
