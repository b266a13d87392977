// Menu key equivalents as AppKit takes them: the characters of the key and a mask of modifier
// flags, worked out from the menu model's accelerators.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "native/menu_items.hpp"

namespace kq::native {

// AppKit's modifier flags (NSEventModifierFlags), with the values AppKit documents.
namespace modifier_flag {
inline constexpr std::uint64_t kShift = 1ULL << 17;
inline constexpr std::uint64_t kControl = 1ULL << 18;
inline constexpr std::uint64_t kOption = 1ULL << 19;
inline constexpr std::uint64_t kCommand = 1ULL << 20;
}  // namespace modifier_flag

struct KeyEquivalent {
  std::string key;          // UTF-8: a lower-case letter, a symbol, or a function-key character
  std::uint64_t modifiers;  // modifier_flag bits
  friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

// The key equivalent of an accelerator: `primary` and `super` are the Command key, `control`
// the Control key, `alt` Option. A letter stays lower case, with the Shift flag when Shift is
// part of it; keypad keys give their characters; arrows, F1 to F35 and the editing keys give
// AppKit's function-key characters. Nothing for keys a menu cannot take (volume keys, lock keys).
std::optional<KeyEquivalent> key_equivalent(const Accelerator& accelerator);

// The editing command (as Webview::execute_editing_command takes it) of a key pressed with
// `modifiers` (any flags: those of other keys, such as Caps Lock, are not looked at), whose
// characters without modifiers are `characters`: Cmd+C "Copy", Cmd+X "Cut", Cmd+V "Paste", Cmd+A
// "SelectAll", Cmd+Z "Undo", Shift+Cmd+Z "Redo". A web view on macOS gets these only from menu
// items: it runs them itself when the menu has none for the key. Nothing for any other key.
std::optional<std::string_view> editing_command_of_key(std::string_view characters,
                                                       std::uint64_t modifiers);

}  // namespace kq::native
