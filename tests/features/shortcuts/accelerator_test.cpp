/*
 * Checks parse_accelerator and parse_global_shortcut against tables of shortcut texts. An accepted
 * text must yield a modifier mask and one key code, and a refused text must yield one of three
 * message forms. Both parsers are held to the same wording on every refused case. The only
 * difference between them is empty text, which the global-shortcut parser accepts as "no
 * shortcut".
 */
#include "features/shortcuts/accelerator.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// These are short aliases, so each expected Accelerator reads as an OR of modifier bits and a key
// code.
constexpr unsigned kCtrl = Accelerator::kControl, kShift = Accelerator::kShift,
                   kAlt = Accelerator::kAlt, kSuper = Accelerator::kSuper;

TEST(Accelerator, ReadsModifiersAndOneKey) {
  struct Case {
    const char* name;
    std::string_view text;
    Accelerator expected;
  };
  // Some texts name one modifier twice under different aliases, such as "Option+Alt" or
  // "Cmd+Super+Command". The expected mask holds that bit once, so repeats are merged rather than
  // refused. Letters map to "KeyF", digits to "Digit1", and "/" to "Slash".
  const Case cases[] = {
      {"default shortcut", "CommandOrControl+Shift+F", {kCtrl | kShift, "KeyF"}},
      {"lower case with blanks", " ctrl + shift + f ", {kCtrl | kShift, "KeyF"}},
      {"alt and option", "Option+Alt+1", {kAlt, "Digit1"}},
      {"super names", "Cmd+Super+Command+Space", {kSuper, "Space"}},
      {"cmd or ctrl", "CmdOrCtrl+K", {kCtrl, "KeyK"}},
      {"function key", "Shift+F12", {kShift, "F12"}},
      {"code names", "Control+KeyA", {kCtrl, "KeyA"}},
      {"arrow", "Alt+ArrowUp", {kAlt, "ArrowUp"}},
      {"punctuation", "Ctrl+/", {kCtrl, "Slash"}},
      {"key alone", "Escape", {0, "Escape"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(Accelerator, RefusesWithItsThreeMessages) {
  // This is the shared tail of the format message; the whole input text is quoted just before it.
  const std::string format_tail =
      "\", an hotkey should have the modifiers first and only one main key, for example: "
      "\"Shift + Alt + K\"";
  struct Case {
    const char* name;
    std::string_view text;
    std::string message;
  };
  // The "blank part" message ends in two spaces because the offending token is appended untrimmed.
  // F12 is accepted above, while F0 and F25 are refused.
  const Case cases[] = {
      {"two plus signs", "Ctrl++F", "Found empty token while parsing hotkey: "},
      {"blank part", "Ctrl+ +F", "Found empty token while parsing hotkey:  "},
      {"trailing plus", "Shift+F+", "Found empty token while parsing hotkey: "},
      {"two keys", "Shift+F+G", "Invalid hotkey format: \"Shift+F+G" + format_tail},
      {"modifier after the key", "F+Shift", "Invalid hotkey format: \"F+Shift" + format_tail},
      {"no key", "Ctrl+Shift", "Invalid hotkey format: \"Ctrl+Shift" + format_tail},
      {"unknown key", "Ctrl+Banana", "\"Banana\" is not recognised as a valid key for a hotkey"},
      {"F0 is no key", "Ctrl+F0", "\"F0\" is not recognised as a valid key for a hotkey"},
      {"F25 is no key", "Ctrl+F25", "\"F25\" is not recognised as a valid key for a hotkey"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.message);
    // Only the error of the global parser is compared, which ties it to the same messages without
    // repeating the other checks.
    EXPECT_EQ(parse_global_shortcut(c.text).error(), c.message);
  }
}

// Empty text is the one case where the two parsers disagree.
TEST(Accelerator, EmptyTextMeansNoShortcut) {
  EXPECT_TRUE(parse_global_shortcut("").ok());
  EXPECT_FALSE(parse_accelerator("").ok());
}

}  // namespace
}  // namespace tolvik
