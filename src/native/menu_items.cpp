/*
 * Builds predefined menu items from a fixed table and offers small helpers for ids, labels and
 * enabling. predefined_item combines a fresh id with the label and accelerator found in the table
 * row of its kind. The table is built on first use and only read afterwards, so the id counter is
 * the only state that changes between calls.
 */
#include "native/menu_items.hpp"

#include <algorithm>
#include <atomic>

namespace kq::native {

// fetch_add returns the value before the addition, so the first id is "1". The addition is atomic,
// so threads asking at the same time get different ids.
std::string next_menu_id() {
  static std::atomic<unsigned long long> counter{0};
  return std::to_string(counter.fetch_add(1) + 1);
}

// "Cu&t" becomes "Cut" and "A && B" becomes "A & B". A single "&" at the very end is dropped.
std::string strip_mnemonic(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '&') {
      out += label[i];
    } else if (i + 1 < label.size() && label[i + 1] == '&') {
      out += '&';
      // Steps over the second "&" of the pair, which would otherwise be read as the start of
      // another marker.
      ++i;
    }
  }
  return out;
}

namespace {

struct PredefinedRow {
  PredefinedKind kind;
  std::string_view label;  // "{name}" is the application's name
  // Key equivalents, as macOS and Linux users know them.
  std::optional<Accelerator> macos_keys;
  std::optional<Accelerator> linux_keys;
};

Accelerator primary(std::string key, bool shift = false) {
  return Accelerator{.primary = true, .shift = shift, .key = std::move(key)};
}

const std::vector<PredefinedRow>& predefined_rows() {
  using K = PredefinedKind;
  // row_of uses the numeric value of the kind as the index, so the rows must stay in the order of
  // PredefinedKind, one for each enumerator. A kind added to the enum needs its row at the same
  // position, or later kinds get the wrong label and keys.
  static const std::vector<PredefinedRow> rows = {
      {K::Separator, "", std::nullopt, std::nullopt},
      {K::Copy, "&Copy", primary("c"), primary("c")},
      {K::Cut, "Cu&t", primary("x"), primary("x")},
      {K::Paste, "&Paste", primary("v"), primary("v")},
      {K::SelectAll, "Select &All", primary("a"), primary("a")},
      {K::Undo, "Undo", primary("z"), primary("z")},
      {K::Redo, "Redo", primary("z", true), primary("z", true)},
      {K::Minimize, "&Minimize", primary("m"), primary("m")},
      {K::Maximize, "Zoom", std::nullopt, std::nullopt},
      {K::Fullscreen, "Toggle Full Screen",
       Accelerator{.primary = true, .control = true, .key = "f"}, Accelerator{.key = "F11"}},
      // Ctrl+H means something else on Linux desktops (history, find and replace): unbound.
      {K::Hide, "Hide {name}", primary("h"), std::nullopt},
      {K::HideOthers, "Hide Others", Accelerator{.primary = true, .alt = true, .key = "h"},
       Accelerator{.primary = true, .alt = true, .key = "h"}},
      {K::ShowAll, "Show All", std::nullopt, std::nullopt},
      {K::CloseWindow, "C&lose Window", primary("w"), primary("w")},
      {K::Quit, "Quit {name}", primary("q"), primary("q")},
      {K::About, "About {name}", std::nullopt, std::nullopt},
      {K::Services, "Services", std::nullopt, std::nullopt},
      {K::BringAllToFront, "Bring All to Front", std::nullopt, std::nullopt},
  };
  return rows;
}

const PredefinedRow& row_of(PredefinedKind kind) {
  return predefined_rows()[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string predefined_label(PredefinedKind kind, std::string_view app_name) {
  std::string label(row_of(kind).label);
  if (const auto at = label.find("{name}"); at != std::string::npos) {
    // 6 is the length of "{name}". Only the first occurrence is filled in, and no row has more
    // than one.
    label.replace(at, 6, app_name);
  }
  return strip_mnemonic(label);
}

std::optional<Accelerator> predefined_accelerator(PredefinedKind kind, Os os) {
  const PredefinedRow& row = row_of(kind);
  // Any OS value other than MacOS takes the Linux column.
  return os == Os::MacOS ? row.macos_keys : row.linux_keys;
}

MenuItemDescription predefined_item(PredefinedKind kind, std::string_view app_name, Os os) {
  MenuItemDescription item;
  item.kind = MenuItemDescription::Kind::Predefined;
  item.id = next_menu_id();
  item.predefined = kind;
  item.label = predefined_label(kind, app_name);
  item.accelerator = predefined_accelerator(kind, os);
  return item;
}

bool enables_items_itself(const std::vector<MenuItemDescription>& items) {
  // Only the given items are examined, not their children, so a disabled submenu deeper down does
  // not affect this level. An empty list gives false.
  return std::any_of(items.begin(), items.end(), [](const MenuItemDescription& item) {
    return item.kind == MenuItemDescription::Kind::Submenu && !item.enabled;
  });
}

}  // namespace kq::native
