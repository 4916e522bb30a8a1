// Shortcut texts as the desktop portal's triggers, and every key name as X knows it.
#include <gtest/gtest.h>

#include "platform/linux/key_names.hpp"
// Last: Xlib's macros (None, Bool, Status) clash with the names above.
#include <X11/Xlib.h>

namespace tolvik::linux_desktop {
namespace {

// Modifiers come out in a fixed order whatever the text's order: CTRL before SHIFT and ALT, and
// ALT before LOGO. Spaces around "+" are accepted, CommandOrControl becomes CTRL, Super becomes
// LOGO, and keys take X keysym names such as "f", "Page_Down" or "KP_7".
TEST(PortalTrigger, ShortcutTextsBecomeTriggers) {
  struct Case {
    const char* text;
    const char* trigger;
  };
  const Case cases[] = {
      {"CommandOrControl+Shift+F", "CTRL+SHIFT+f"},
      {"shift + ctrl + f", "CTRL+SHIFT+f"},
      {"Alt+Super+F12", "ALT+LOGO+F12"},
      {"Ctrl+Alt+PageDown", "CTRL+ALT+Page_Down"},
      {"Ctrl+7", "CTRL+7"},
      {"Ctrl+Numpad7", "CTRL+KP_7"},
      {"Shift+Space", "SHIFT+space"},
      {"Ctrl+Enter", "CTRL+Return"},
      {"Ctrl+ArrowUp", "CTRL+Up"},
      {"Ctrl+NumpadAdd", "CTRL+KP_Add"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_accelerator(c.text);
    // Parsing must succeed before the result is dereferenced.
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(portal_trigger(*parsed), std::optional<std::string>(c.trigger));
  }
  // A key the accelerator syntax knows but no keysym names.
  EXPECT_EQ(portal_trigger(*parse_accelerator("Ctrl+VolumeUp")), std::nullopt);
}

// Each code's name must resolve through Xlib's own keysym table. XStringToKeysym works without a
// display connection, so this test does not need one.
TEST(KeysymNames, XKnowsEveryName) {
  const char* codes[] = {
      "KeyA",         "KeyZ",           "Digit0",
      "Digit9",       "Numpad0",        "F1",
      "F24",          "Space",          "Enter",
      "Tab",          "Escape",         "Backspace",
      "Delete",       "Insert",         "Home",
      "End",          "PageUp",         "PageDown",
      "ArrowUp",      "ArrowDown",      "ArrowLeft",
      "ArrowRight",   "Minus",          "Equal",
      "BracketLeft",  "BracketRight",   "Backslash",
      "Semicolon",    "Quote",          "Comma",
      "Period",       "Slash",          "Backquote",
      "PrintScreen",  "ScrollLock",     "Pause",
      "CapsLock",     "NumLock",        "ContextMenu",
      "NumpadAdd",    "NumpadSubtract", "NumpadMultiply",
      "NumpadDivide", "NumpadDecimal",  "NumpadEnter",
      "NumpadEqual",  "NumpadComma",    "IntlBackslash",
      "Help",         "IntlRo",         "IntlYen",
  };
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    const auto name = keysym_name(code);
    ASSERT_TRUE(name.has_value());
    // NoSymbol is a plain macro, so it is cast to KeySym for the comparison.
    EXPECT_NE(XStringToKeysym(name->c_str()), static_cast<KeySym>(NoSymbol));
  }
}

}  // namespace
}  // namespace tolvik::linux_desktop
