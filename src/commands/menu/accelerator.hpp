// Keyboard accelerators of menu items, written by pages as text such as "CmdOrCtrl+Shift+O".
#pragma once

#include <string>
#include <string_view>
#include "base/failure.hpp"
#include "base/os.hpp"
#include "native/menu_items.hpp"

namespace kq::commands {

// Parses an accelerator for the conventions of `os`. Throws a Failure whose text starts with
// "menu error: ".
//
// Modifiers come first, separated by "+", compared without regard to case: Shift; Ctrl/Control;
// Alt/Option; Cmd/Command/Super; CmdOrCtrl and its spellings. On macOS Cmd and CmdOrCtrl are the
// Command key and Ctrl is Control; on Linux Cmd is the Super key and both Ctrl and CmdOrCtrl are
// Control. The key follows the last "+" and is stored under its toolkit name ("o", "F5",
// "Page_Up", "KP_Add"...).
native::Accelerator parse_accelerator(std::string_view text, Os os);

}  // namespace kq::commands
