/*
 * Turns accelerator text into the modifier flags and toolkit key name of a native::Accelerator.
 * The text is split at its last plus sign: what stands before is read as modifiers, what follows
 * as the single key. Both halves are trimmed and upper-cased before matching, so the comparisons
 * and the key table are written in upper case. Modifier errors are raised before the key is
 * examined, and the messages quote the text as the page wrote it.
 */
#include "commands/menu/accelerator.hpp"

#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

namespace kq::commands {

namespace {

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  // Blank text has no last character to measure to, so it returns early. For " Shift " the first
  // kept index is 1 and the last is 5, which gives a length of 5.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

std::string upper(std::string_view s) {
  std::string out(s);
  // std::toupper is undefined for negative values other than EOF, so bytes above 127 must pass
  // through unsigned char first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string empty_token(std::string_view text) {
  return "menu error: Found empty token while parsing accelerator: " + std::string(text);
}

std::string invalid_format(std::string_view text) {
  return "menu error: Invalid accelerator format: \"" + std::string(text) +
         "\", an accelerator should have the modifiers first and only one main key, for "
         "example: \"Shift + Alt + K\"";
}

// Named keys (upper case) and their toolkit names.
constexpr std::pair<std::string_view, std::string_view> kNamedKeys[] = {
    {"BACKQUOTE", "grave"},
    {"BACKSLASH", "backslash"},
    {"BRACKETLEFT", "bracketleft"},
    {"BRACKETRIGHT", "bracketright"},
    {"COMMA", "comma"},
    {"EQUAL", "equal"},
    {"MINUS", "minus"},
    {"PERIOD", "period"},
    {"QUOTE", "apostrophe"},
    {"SEMICOLON", "semicolon"},
    {"SLASH", "slash"},
    {"`", "grave"},
    {"\\", "backslash"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {",", "comma"},
    {"=", "equal"},
    {"-", "minus"},
    {".", "period"},
    {"'", "apostrophe"},
    {";", "semicolon"},
    {"/", "slash"},
    {"BACKSPACE", "BackSpace"},
    {"CAPSLOCK", "Caps_Lock"},
    {"ENTER", "Return"},
    {"SPACE", "space"},
    {"TAB", "Tab"},
    {"DELETE", "Delete"},
    {"END", "End"},
    {"HOME", "Home"},
    {"INSERT", "Insert"},
    {"PAGEDOWN", "Page_Down"},
    {"PAGEUP", "Page_Up"},
    {"PRINTSCREEN", "Print"},
    {"SCROLLLOCK", "Scroll_Lock"},
    {"NUMLOCK", "Num_Lock"},
    {"ESC", "Escape"},
    {"ESCAPE", "Escape"},
    {"UP", "Up"},
    {"DOWN", "Down"},
    {"LEFT", "Left"},
    {"RIGHT", "Right"},
    {"ARROWUP", "Up"},
    {"ARROWDOWN", "Down"},
    {"ARROWLEFT", "Left"},
    {"ARROWRIGHT", "Right"},
    {"NUMADD", "KP_Add"},
    {"NUMPADADD", "KP_Add"},
    {"NUMPLUS", "KP_Add"},
    {"NUMPADPLUS", "KP_Add"},
    {"NUMDECIMAL", "KP_Decimal"},
    {"NUMPADDECIMAL", "KP_Decimal"},
    {"NUMDIVIDE", "KP_Divide"},
    {"NUMPADDIVIDE", "KP_Divide"},
    {"NUMENTER", "KP_Enter"},
    {"NUMPADENTER", "KP_Enter"},
    {"NUMEQUAL", "KP_Equal"},
    {"NUMPADEQUAL", "KP_Equal"},
    {"NUMMULTIPLY", "KP_Multiply"},
    {"NUMPADMULTIPLY", "KP_Multiply"},
    {"NUMSUBTRACT", "KP_Subtract"},
    {"NUMPADSUBTRACT", "KP_Subtract"},
    {"VOLUMEUP", "XF86AudioRaiseVolume"},
    {"VOLUMEDOWN", "XF86AudioLowerVolume"},
    {"VOLUMEMUTE", "XF86AudioMute"},
    {"AUDIOVOLUMEUP", "XF86AudioRaiseVolume"},
    {"AUDIOVOLUMEDOWN", "XF86AudioLowerVolume"},
    {"AUDIOVOLUMEMUTE", "XF86AudioMute"},
};

bool is_digit_text(std::string_view s) {
  return s.size() == 1 && s[0] >= '0' && s[0] <= '9';
}

// The toolkit name of an upper-cased key, or nothing.
std::optional<std::string> key_name(const std::string& key) {
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
    return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  if (is_digit_text(key)) return key;
  // Code-style names are reduced to their last character: "KEYO" gives "o", and "DIGIT7" below
  // gives "7".
  if (key.size() == 4 && key.starts_with("KEY") && key[3] >= 'A' && key[3] <= 'Z')
    return std::string(1, static_cast<char>(key[3] - 'A' + 'a'));
  if (key.size() == 6 && key.starts_with("DIGIT") && is_digit_text(key.substr(5)))
    return key.substr(5);
  // The exact length test keeps the prefixes apart: "NUMPAD5" and "NUM5" both give "KP_5", while
  // "NUMADD" goes on to the table.
  for (std::string_view prefix : {"NUMPAD", "NUM"}) {
    if (key.size() == prefix.size() + 1 && key.starts_with(prefix) &&
        is_digit_text(key.substr(prefix.size())))
      return "KP_" + key.substr(prefix.size());
  }
  // Function keys run from F1 to F24. A leading zero, as in "F05", is kept out here and finds no
  // table entry later.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key[1] != '0') {
    int n = 0;
    const char* end = key.data() + key.size();
    const auto [stop, error] = std::from_chars(key.data() + 1, end, n);
    // The digit test is needed because from_chars would accept a minus sign, and the stop test
    // refuses trailing text such as "F1X". Returning early loses nothing, as no named key of two
    // or three characters starts with F.
    if (key[1] < '0' || key[1] > '9' || error != std::errc() || stop != end) return std::nullopt;
    if (n >= 1 && n <= 24) return key;
  }
  for (const auto& [name, toolkit] : kNamedKeys) {
    if (name == key) return std::string(toolkit);
  }
  return std::nullopt;
}

}  // namespace

native::Accelerator parse_accelerator(std::string_view text, Os os) {
  const std::string_view trimmed = trim(text);
  std::string_view modifiers, key = trimmed;
  const bool has_modifiers = trimmed.find('+') != std::string_view::npos;
  if (has_modifiers) {
    // "CmdOrCtrl+Shift+O" splits into "CmdOrCtrl+Shift" and "O". A plus sign is thus always a
    // separator and cannot be the key itself; "NumAdd" or "NumPlus" names the keypad one.
    const auto last = trimmed.rfind('+');
    modifiers = trimmed.substr(0, last);
    key = trim(trimmed.substr(last + 1));
  }

  native::Accelerator out;
  if (has_modifiers) {
    std::size_t start = 0;
    while (true) {
      // For "CmdOrCtrl+Shift" the first pass finds the plus at 9 and reads "CMDORCTRL"; the second
      // starts at 10, finds none and takes the rest, "SHIFT".
      const auto plus = modifiers.find('+', start);
      const std::string part = upper(
          trim(modifiers.substr(start, plus == std::string_view::npos ? plus : plus - start)));
      // Catches a leading or doubled separator, as in "+K" or "Ctrl++K".
      if (part.empty()) throw Failure(empty_token(text));
      // The platform decides which flag a name sets: Ctrl is primary except on macOS, where Cmd is
      // primary instead. Naming a modifier twice just sets the same flag again.
      const bool mac = os == Os::MacOS;
      if (part == "SHIFT") {
        out.shift = true;
      } else if (part == "CTRL" || part == "CONTROL") {
        (mac ? out.control : out.primary) = true;
      } else if (part == "ALT" || part == "OPTION") {
        out.alt = true;
      } else if (part == "CMD" || part == "COMMAND" || part == "SUPER") {
        (mac ? out.primary : out.super) = true;
      } else if (part == "CMDORCTRL" || part == "CMDORCONTROL" || part == "COMMANDORCTRL" ||
                 part == "COMMANDORCONTROL") {
        out.primary = true;
      } else {
        // A key before the last plus ends up here: in "A+B" the "A" is no modifier.
        throw Failure(invalid_format(text));
      }
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }

  // Covers both blank text and text ending in a separator, such as "Shift+".
  if (key.empty()) throw Failure(empty_token(text));
  auto name = key_name(upper(key));
  if (!name)
    throw Failure("menu error: Unrecognized key \"" + std::string(key) + "\" in accelerator");
  out.key = std::move(*name);
  return out;
}

}  // namespace kq::commands
