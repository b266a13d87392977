/*
 * Checks how accelerator text is parsed for macOS and Linux. Both tests are tables run through one
 * helper, which turns a parsed result or a thrown failure into a short string, so each check is a
 * single comparison. Accepted text has one expectation per OS, while refused text has one message
 * that must hold on both.
 */
#include "commands/menu/accelerator.hpp"

#include <gtest/gtest.h>

namespace kq::commands {
namespace {

// Modifiers as letters: P primary, C control, A alt, S shift, W super; then ":" and the key; or
// the failure's text.
std::string describe(std::string_view text, Os os) {
  native::Accelerator a;
  try {
    a = parse_accelerator(text, os);
  } catch (const Failure& e) {
    // Only Failure becomes text; another exception type escapes and fails the test.
    return e.what();
  }
  std::string s;
  // The letters come in a fixed order whatever the order in the input, so "Option+Shift+K" reads
  // "AS:k".
  if (a.primary) s += 'P';
  if (a.control) s += 'C';
  if (a.alt) s += 'A';
  if (a.shift) s += 'S';
  if (a.super) s += 'W';
  return s + ":" + a.key;
}

struct Row {
  // The underscore matters: GNU-mode compilers on Linux predefine `linux` as a macro.
  std::string_view text, macos, linux_;
};

TEST(AcceleratorTest, ParsesModifiersAndKeysForEachOs) {
  // The columns differ only for the command and control names. Command is primary on macOS and
  // super on Linux, so "Cmd+Q" gives "P:q" and "W:q"; "Ctrl+C" gives "C:c" and "P:c".
  const Row rows[] = {
      {"CmdOrCtrl+O", "P:o", "P:o"},
      {"CommandOrControl+Shift+Z", "PS:z", "PS:z"},
      {"cmdorctrl+o", "P:o", "P:o"},
      {"Cmd+Q", "P:q", "W:q"},
      {"Command+Q", "P:q", "W:q"},
      {"Super+Q", "P:q", "W:q"},
      {"Ctrl+C", "C:c", "P:c"},
      {"Control+C", "C:c", "P:c"},
      {"Alt+F4", "A:F4", "A:F4"},
      {"Option+Shift+K", "AS:k", "AS:k"},
      {"  Shift + Alt + K  ", "AS:k", "AS:k"},
      {"Q", ":q", ":q"},
      {"5", ":5", ":5"},
      {"KeyA", ":a", ":a"},
      {"Digit7", ":7", ":7"},
      {"F24", ":F24", ":F24"},
      {"Ctrl+/", "C:slash", "P:slash"},
      {"Ctrl+=", "C:equal", "P:equal"},
      {"Ctrl+`", "C:grave", "P:grave"},
      {"Shift+BracketLeft", "S:bracketleft", "S:bracketleft"},
      {"PageUp", ":Page_Up", ":Page_Up"},
      {"Esc", ":Escape", ":Escape"},
      {"ArrowDown", ":Down", ":Down"},
      {"Numpad3", ":KP_3", ":KP_3"},
      {"NumAdd", ":KP_Add", ":KP_Add"},
      {"Enter", ":Return", ":Return"},
      {"AudioVolumeMute", ":XF86AudioMute", ":XF86AudioMute"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(describe(row.text, Os::MacOS), row.macos) << row.text;
    EXPECT_EQ(describe(row.text, Os::Linux), row.linux_) << row.text;
  }
}

TEST(AcceleratorTest, RefusesMalformedTextWithMenuErrors) {
  // Begins with the quote that closes the echoed input, so each row appends it directly to its
  // text.
  const std::string format_tail =
      "\", an accelerator should have the modifiers first and only one main key, for example: "
      "\"Shift + Alt + K\"";
  // Position decides the message: an unknown word before the last token is a format error, but as
  // the last token it is an unrecognized key. F0 and F25 sit just outside the function keys, F24
  // being accepted above.
  const std::pair<std::string_view, std::string> rows[] = {
      {"Ctrl+", "menu error: Found empty token while parsing accelerator: Ctrl+"},
      {"Ctrl++A", "menu error: Found empty token while parsing accelerator: Ctrl++A"},
      {"", "menu error: Found empty token while parsing accelerator: "},
      {"A+Shift", "menu error: Invalid accelerator format: \"A+Shift" + format_tail},
      {"Ctrl+Hyper+A", "menu error: Invalid accelerator format: \"Ctrl+Hyper+A" + format_tail},
      {"Ctrl+Banana", "menu error: Unrecognized key \"Banana\" in accelerator"},
      {"F25", "menu error: Unrecognized key \"F25\" in accelerator"},
      {"F0", "menu error: Unrecognized key \"F0\" in accelerator"},
  };
  for (const auto& [text, message] : rows) {
    for (Os os : {Os::MacOS, Os::Linux}) EXPECT_EQ(describe(text, os), message) << text;
  }
}

}  // namespace
}  // namespace kq::commands
