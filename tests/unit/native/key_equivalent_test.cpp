#include "native/key_equivalent.hpp"

#include <gtest/gtest.h>

#include <string>

#include "commands/menu/accelerator.hpp"

namespace kq::native {
namespace {

namespace flag = modifier_flag;

TEST(KeyEquivalent, FromAcceleratorTexts) {
  struct Case {
    const char* text;
    Os os;
    std::string key;
    std::uint64_t modifiers;
  };
  const Case cases[] = {
      // Cmd and CmdOrCtrl are Command on macOS; Ctrl is the Control key there.
      {"CmdOrCtrl+Q", Os::MacOS, "q", flag::kCommand},
      {"Cmd+Shift+Z", Os::MacOS, "z", flag::kCommand | flag::kShift},
      {"Ctrl+Cmd+F", Os::MacOS, "f", flag::kCommand | flag::kControl},
      {"Option+Command+H", Os::MacOS, "h", flag::kCommand | flag::kOption},
      {"Control+Alt+Shift+Digit5", Os::MacOS, "5", flag::kControl | flag::kOption | flag::kShift},
      {"Super+K", Os::MacOS, "k", flag::kCommand},
      // On Linux Cmd is the Super key and Ctrl the primary modifier: both are Command here.
      {"Ctrl+O", Os::Linux, "o", flag::kCommand},
      {"Super+Alt+K", Os::Linux, "k", flag::kCommand | flag::kOption},
      // Symbols by name and as themselves.
      {"Cmd+Comma", Os::MacOS, ",", flag::kCommand},
      {"Cmd+=", Os::MacOS, "=", flag::kCommand},
      {"Cmd+Minus", Os::MacOS, "-", flag::kCommand},
      {"Cmd+Backquote", Os::MacOS, "`", flag::kCommand},
      {"Cmd+Quote", Os::MacOS, "'", flag::kCommand},
      {"Cmd+Space", Os::MacOS, " ", flag::kCommand},
      // Control characters AppKit names.
      {"Cmd+Enter", Os::MacOS, "\r", flag::kCommand},
      {"Cmd+Backspace", Os::MacOS, "\b", flag::kCommand},
      {"Shift+Tab", Os::MacOS, "\t", flag::kShift},
      {"Escape", Os::MacOS, "\x1b", 0},
      // Function-key characters, in the private use area (UTF-8).
      {"F1", Os::MacOS, "\xEF\x9C\x84", 0},                    // U+F704
      {"Shift+F11", Os::MacOS, "\xEF\x9C\x8E", flag::kShift},  // U+F70E
      {"F24", Os::MacOS, "\xEF\x9C\x9B", 0},                   // U+F71B
      {"Cmd+Up", Os::MacOS, "\xEF\x9C\x80", flag::kCommand},   // U+F700
      {"ArrowRight", Os::MacOS, "\xEF\x9C\x83", 0},            // U+F703
      {"Delete", Os::MacOS, "\xEF\x9C\xA8", 0},                // U+F728, forward delete
      {"Home", Os::MacOS, "\xEF\x9C\xA9", 0},                  // U+F729
      {"PageDown", Os::MacOS, "\xEF\x9C\xAD", 0},              // U+F72D
      // Keypad keys give their characters.
      {"Cmd+NumpadAdd", Os::MacOS, "+", flag::kCommand},
      {"Cmd+Num7", Os::MacOS, "7", flag::kCommand},
      {"NumpadEnter", Os::MacOS, "\x03", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto equivalent = key_equivalent(commands::parse_accelerator(c.text, c.os));
    ASSERT_TRUE(equivalent.has_value());
    EXPECT_EQ(equivalent->key, c.key);
    EXPECT_EQ(equivalent->modifiers, c.modifiers);
  }
}

TEST(KeyEquivalent, KeysAMenuCannotTake) {
  for (const char* text : {"VolumeUp", "AudioVolumeMute", "CapsLock", "NumLock"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(key_equivalent(commands::parse_accelerator(text, Os::MacOS)).has_value());
  }
  EXPECT_FALSE(key_equivalent(Accelerator{.primary = true, .key = ""}).has_value());
  EXPECT_FALSE(key_equivalent(Accelerator{.key = "F0"}).has_value());
  EXPECT_FALSE(key_equivalent(Accelerator{.key = "F36"}).has_value());
}

TEST(KeyEquivalent, UpperCaseLettersStayLowerCase) {
  // The Shift flag, not the letter's case, asks for Shift.
  const auto e = key_equivalent(Accelerator{.primary = true, .key = "Z"});
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->key, "z");
  EXPECT_EQ(e->modifiers, flag::kCommand);
}

// The predefined items' keys, per OS: macOS gets the keys the menu's contract gives.
TEST(KeyEquivalent, PredefinedItemsPerOs) {
  using K = PredefinedKind;
  struct Case {
    K kind;
    std::optional<KeyEquivalent> macos, linux_keys;
  };
  const Case cases[] = {
      {K::Copy, KeyEquivalent{"c", flag::kCommand}, KeyEquivalent{"c", flag::kCommand}},
      {K::Redo, KeyEquivalent{"z", flag::kCommand | flag::kShift},
       KeyEquivalent{"z", flag::kCommand | flag::kShift}},
      {K::Fullscreen, KeyEquivalent{"f", flag::kCommand | flag::kControl},
       KeyEquivalent{"\xEF\x9C\x8E", 0}},  // F11
      {K::Hide, KeyEquivalent{"h", flag::kCommand}, std::nullopt},
      {K::HideOthers, KeyEquivalent{"h", flag::kCommand | flag::kOption},
       KeyEquivalent{"h", flag::kCommand | flag::kOption}},
      {K::Minimize, KeyEquivalent{"m", flag::kCommand}, KeyEquivalent{"m", flag::kCommand}},
      {K::CloseWindow, KeyEquivalent{"w", flag::kCommand}, KeyEquivalent{"w", flag::kCommand}},
      {K::Quit, KeyEquivalent{"q", flag::kCommand}, KeyEquivalent{"q", flag::kCommand}},
      {K::About, std::nullopt, std::nullopt},
      {K::Maximize, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    for (const auto& [os, expected] : {std::pair{Os::MacOS, c.macos}, {Os::Linux, c.linux_keys}}) {
      const auto accelerator = predefined_accelerator(c.kind, os);
      const auto equivalent = accelerator ? key_equivalent(*accelerator) : std::nullopt;
      EXPECT_EQ(equivalent, expected) << (os == Os::MacOS ? "macOS" : "Linux");
    }
  }
}

// The editing keys a web view runs itself when no menu item takes them.
TEST(KeyEquivalent, EditingCommandsOfKeys) {
  constexpr std::uint64_t kCapsLock = 1ULL << 16;
  constexpr std::uint64_t kDeviceBits = 0x100;  // device-dependent bits AppKit also sets
  const struct {
    std::string_view characters;
    std::uint64_t modifiers;
    std::optional<std::string_view> command;
  } cases[] = {
      {"c", flag::kCommand, "Copy"},
      {"x", flag::kCommand, "Cut"},
      {"v", flag::kCommand, "Paste"},
      {"a", flag::kCommand, "SelectAll"},
      {"z", flag::kCommand, "Undo"},
      {"z", flag::kCommand | flag::kShift, "Redo"},
      {"Z", flag::kCommand | flag::kShift, "Redo"},
      {"C", flag::kCommand | kCapsLock, "Copy"},
      {"v", flag::kCommand | kDeviceBits, "Paste"},
      {"c", flag::kCommand | flag::kShift, std::nullopt},
      {"c", flag::kCommand | flag::kOption, std::nullopt},
      {"c", flag::kControl, std::nullopt},
      {"c", 0, std::nullopt},
      {"z", flag::kCommand | flag::kControl, std::nullopt},
      {"s", flag::kCommand, std::nullopt},
      {"cv", flag::kCommand, std::nullopt},
      {"", flag::kCommand, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editing_command_of_key(c.characters, c.modifiers), c.command)
        << c.characters << " " << c.modifiers;
  }
}

}  // namespace
}  // namespace kq::native
