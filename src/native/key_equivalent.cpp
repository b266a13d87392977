#include "native/key_equivalent.hpp"

#include <charconv>
#include <system_error>
#include <utility>

namespace kq::native {

namespace {

// AppKit's function-key characters (NSUpArrowFunctionKey...), in Unicode's private use area.
constexpr char32_t kUpArrow = 0xF700;
constexpr char32_t kDownArrow = 0xF701;
constexpr char32_t kLeftArrow = 0xF702;
constexpr char32_t kRightArrow = 0xF703;
constexpr char32_t kF1 = 0xF704;  // F1 to F35 follow in order
constexpr char32_t kInsert = 0xF727;
constexpr char32_t kDeleteForward = 0xF728;
constexpr char32_t kHome = 0xF729;
constexpr char32_t kEnd = 0xF72B;
constexpr char32_t kPageUp = 0xF72C;
constexpr char32_t kPageDown = 0xF72D;
constexpr char32_t kPrintScreen = 0xF72E;
constexpr char32_t kScrollLock = 0xF72F;
constexpr char32_t kPause = 0xF730;

// ASCII control characters AppKit names (NSBackspaceCharacter...).
constexpr char32_t kEnter = 0x03;
constexpr char32_t kBackspace = 0x08;
constexpr char32_t kTab = 0x09;
constexpr char32_t kCarriageReturn = 0x0D;
constexpr char32_t kEscape = 0x1B;

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Key names of the accelerator parser and their characters.
constexpr std::pair<std::string_view, char32_t> kNamedKeys[] = {
    {"grave", U'`'},
    {"backslash", U'\\'},
    {"bracketleft", U'['},
    {"bracketright", U']'},
    {"comma", U','},
    {"equal", U'='},
    {"minus", U'-'},
    {"plus", U'+'},
    {"period", U'.'},
    {"apostrophe", U'\''},
    {"semicolon", U';'},
    {"slash", U'/'},
    {"space", U' '},
    {"BackSpace", kBackspace},
    {"Tab", kTab},
    {"Return", kCarriageReturn},
    {"Escape", kEscape},
    {"Delete", kDeleteForward},
    {"Insert", kInsert},
    {"Home", kHome},
    {"End", kEnd},
    {"Page_Up", kPageUp},
    {"Page_Down", kPageDown},
    {"Print", kPrintScreen},
    {"Scroll_Lock", kScrollLock},
    {"Pause", kPause},
    {"Up", kUpArrow},
    {"Down", kDownArrow},
    {"Left", kLeftArrow},
    {"Right", kRightArrow},
};

// Keypad keys: their characters (a menu does not tell them from the main keys).
constexpr std::pair<std::string_view, char32_t> kKeypadKeys[] = {
    {"KP_Add", U'+'},     {"KP_Subtract", U'-'}, {"KP_Multiply", U'*'}, {"KP_Divide", U'/'},
    {"KP_Decimal", U'.'}, {"KP_Equal", U'='},    {"KP_Enter", kEnter},
};

std::optional<char32_t> function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return std::nullopt;
  int n = 0;
  const char* end = key.data() + key.size();
  const auto [stop, error] = std::from_chars(key.data() + 1, end, n);
  if (error != std::errc() || stop != end || n < 1 || n > 35 || key[1] == '0') return std::nullopt;
  return static_cast<char32_t>(kF1 + static_cast<char32_t>(n - 1));
}

std::optional<char32_t> character_of(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'A' && c <= 'Z') return static_cast<char32_t>(c - 'A' + 'a');
    if (c > ' ' && c < 0x7F) return static_cast<char32_t>(c);
    return std::nullopt;
  }
  if (key.size() == 4 && key.starts_with("KP_") && key[3] >= '0' && key[3] <= '9')
    return static_cast<char32_t>(key[3]);
  for (const auto& [name, c] : kKeypadKeys)
    if (name == key) return c;
  if (const auto f = function_key(key)) return f;
  for (const auto& [name, c] : kNamedKeys)
    if (name == key) return c;
  return std::nullopt;
}

}  // namespace

std::optional<KeyEquivalent> key_equivalent(const Accelerator& a) {
  const auto c = character_of(a.key);
  if (!c) return std::nullopt;
  std::uint64_t mask = 0;
  if (a.primary || a.super) mask |= modifier_flag::kCommand;
  if (a.control) mask |= modifier_flag::kControl;
  if (a.alt) mask |= modifier_flag::kOption;
  if (a.shift) mask |= modifier_flag::kShift;
  return KeyEquivalent{utf8(*c), mask};
}

std::optional<std::string_view> editing_command_of_key(std::string_view characters,
                                                       std::uint64_t modifiers) {
  using namespace modifier_flag;
  modifiers &= kShift | kControl | kOption | kCommand;
  if (characters.size() != 1) return std::nullopt;
  const char key = characters[0];
  const bool shift = modifiers == (kCommand | kShift);
  if (modifiers != kCommand && !shift) return std::nullopt;
  // With Shift, the characters may come in upper case.
  switch (key) {
    case 'c':
    case 'C':
      return shift ? std::nullopt : std::optional<std::string_view>("Copy");
    case 'x':
    case 'X':
      return shift ? std::nullopt : std::optional<std::string_view>("Cut");
    case 'v':
    case 'V':
      return shift ? std::nullopt : std::optional<std::string_view>("Paste");
    case 'a':
    case 'A':
      return shift ? std::nullopt : std::optional<std::string_view>("SelectAll");
    case 'z':
    case 'Z':
      return shift ? "Redo" : "Undo";
    default:
      return std::nullopt;
  }
}

}  // namespace kq::native
